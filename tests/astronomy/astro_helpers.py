"""Shared values of the astronomy tests."""

import datetime

import pytz

# The place of the worked examples.
PLACE = (101.75232400194169, 36.61087110483754)


def utc(*fields):
    """An aware UTC date-time in pytz's zone, as the operations build them."""
    return datetime.datetime(*fields, tzinfo=pytz.timezone("UTC"))

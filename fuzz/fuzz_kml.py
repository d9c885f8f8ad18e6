"""Geometry.fromKml on text and on parsed elements, and toKml on what it
reads, read back again."""

from common import main, orbisk, xml_round_trip

if __name__ == "__main__":
    main(xml_round_trip(orbisk.Geometry.fromKml, orbisk.Geometry.toKml))

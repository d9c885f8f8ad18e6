"""Geometry.fromGml on text and on parsed elements, and toGml on what it
reads, read back again."""

from common import main, orbisk, xml_round_trip

if __name__ == "__main__":
    main(xml_round_trip(orbisk.Geometry.fromGml, orbisk.Geometry.toGml))

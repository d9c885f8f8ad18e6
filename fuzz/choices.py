"""The operations that the harnesses of a whole class choose among, and the
one layout of their options byte; the harnesses and make_seeds.py share both.

Each list is read from the class itself, in the order the class lists its
operations, so a new operation enters its harness's choice at once, and a
harness that calls each operation its own way refuses to start until it has
a call for it.  The operation's index is held in the low bits of the options
byte, as many as the count needs, and the harness's flags in the bits above
them: a flag never takes part in choosing the operation, and every operation
meets every combination of the flags, whatever the count.  When the count is
not a power of two, the indexes past it choose the first operations again.

No fuzzing runtime is imported here: make_seeds.py and the tests read it in
the ordinary environment.
"""

import models.orbisk as orbisk

BYTE = 8


def operations(cls):
    """The stored names of the operations of `cls` itself, in its order."""
    return [
        name
        for name, value in vars(cls).items()
        if isinstance(value, (classmethod, staticmethod)) or type(value).__name__ == "operation"
    ]


# harness -> (its class, which of the class's operations, by stored name, it
# chooses among)
HARNESSES = {
    "mapgrid": ("MapGrid", lambda name: True),
    "projection": ("Projection", lambda name: True),
    # Astronomy's private steps take plain numbers and are reached through
    # sun and moon, whose dates and places the harness draws.
    "astronomy": ("Astronomy", lambda name: not name.startswith("_")),
}
# harness -> the operations its options byte chooses among
CHOICES = {
    harness: [name for name in operations(getattr(orbisk, cls_name)) if chooses(name)]
    for harness, (cls_name, chooses) in HARNESSES.items()
}


def index_bits(choices):
    """The low bits of the options byte that hold the operation's index."""
    return (len(choices) - 1).bit_length()


def choose(opts, choices):
    """(the chosen operation, the flags) of an options byte."""
    bits = index_bits(choices)
    return choices[(opts & ((1 << bits) - 1)) % len(choices)], opts >> bits


def options_byte(choices, name, flags):
    """The options byte that chooses `name` with `flags` (flags past the
    byte are dropped)."""
    bits = index_bits(choices)
    return (choices.index(name) | flags << bits) & ((1 << BYTE) - 1)


def harness_choices(harness, calls=None, flag_bits=0):
    """The choices of a harness, once it is sure that it has a call for
    each operation (when it calls them each its own way, `calls` by stored
    name) and that its flags fit above the index."""
    choices = CHOICES[harness]
    if calls is not None and set(calls) != set(choices):
        missing, stale = sorted(set(choices) - set(calls)), sorted(set(calls) - set(choices))
        raise SystemExit(
            f"fuzz_{harness}.py: CALLS must call every operation it chooses among "
            f"(missing: {', '.join(missing) or 'none'}; not operations of the class: {', '.join(stale) or 'none'})"
        )
    if index_bits(choices) + flag_bits > BYTE:
        raise SystemExit(f"fuzz_{harness}.py: {len(choices)} operations leave no room for {flag_bits} flag bits")
    return choices

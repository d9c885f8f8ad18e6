"""Timing shared by the benchmarks.

Every figure is the best of several rounds: the least disturbed run says
most about the code (a busy machine only ever adds time).  A round is timed
as timeit times it, with the cyclic garbage collector held off, so that its
passes over the results kept alive do not land at random on one side of a
comparison.  What is compared is timed in interleaved rounds, so that every
side meets the same load of the machine.

What is timed is a function, or a statement (a string) that timeit compiles
into its loop: no call around it, for the cheapest calls, whose cost a
function around them would double.
"""

import gc
import timeit


def best_each(items, rounds=5, number=1, env=None):
    """Seconds per call of each item: the best of `rounds` runs of `number`
    calls, the items' runs interleaved round by round.  A statement's names
    are looked up in `env`."""
    timers = [timeit.Timer(item, globals=env) for item in items]
    best = [float("inf")] * len(timers)
    for _ in range(rounds):
        for i, timer in enumerate(timers):
            gc.collect()
            best[i] = min(best[i], timer.timeit(number))
    return [t / number for t in best]


def best(item, rounds=5, number=1, env=None):
    """Seconds per call of one item: the best of `rounds` runs of `number` calls."""
    return best_each([item], rounds, number, env)[0]


def once(item, env=None):
    """Seconds of one call."""
    return best(item, rounds=1, env=env)


def ratio(a, b, spec="5.2f"):
    """a / b as the benchmarks print a ratio ("1.23x"); with the peer's time
    over orbisk's, above 1 means orbisk is faster."""
    return f"{a / b:{spec}}x"

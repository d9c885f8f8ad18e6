"""Speed of Astronomy.sun and Astronomy.moon against the suncalc package, in this
process, on the same places and instants.

suncalc's work for one place and instant is get_times (the day's sun events)
plus get_position (azimuth and altitude): what Astronomy.sun returns in one
call.  Astronomy.moon (position, illumination, phase and a 24-hour rise and set
search) is set against the same suncalc work for scale.  Ratios above 1 mean
orbisk is faster.
"""
import datetime
import random
import time

from suncalc import get_position, get_times

from models.orbisk import Astronomy


def cases(n, seed=20240722):
    rnd = random.Random(seed)
    out = []
    for _ in range(n):
        t = datetime.datetime(1990, 1, 1) + datetime.timedelta(seconds=rnd.randrange(60 * 365 * 86400))
        out.append((rnd.uniform(-180, 180), rnd.uniform(-60, 60), rnd.uniform(0, 3000), t))
    return out


def per_call_us(fn, inputs, rounds=5):
    best = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        for args in inputs:
            fn(*args)
        best = min(best, (time.perf_counter() - t0) / len(inputs))
    return best * 1e6


def main():
    inputs = cases(400)

    def sun(lon, lat, h, t):
        return Astronomy.sun(lon, lat, h, t.year, t.month, t.day, t.hour, t.minute, t.second)

    def moon(lon, lat, h, t):
        return Astronomy.moon(lon, lat, h, t.year, t.month, t.day, t.hour, t.minute, t.second)

    def satellite(lon, lat, h, t):
        return Astronomy.geostationarySatellite(lon, lat, h, 140.0)

    def suncalc(lon, lat, h, t):
        get_times(t, lon, lat, h)
        return get_position(t, lon, lat)

    # Both answer the same question: the sunrise agrees to the second.
    lon, lat, h, t = inputs[0]
    ours = datetime.datetime.fromisoformat(sun(lon, lat, 0.0, t)["Phase"]["sunrise"]).replace(tzinfo=None)
    theirs = get_times(datetime.datetime.fromisoformat(sun(lon, lat, 0.0, t)["Phase"]["noon"]).replace(tzinfo=None),
                       lon, lat)["sunrise"]
    assert abs((ours - theirs).total_seconds()) < 1, (ours, theirs)

    times = {}
    for label, fn in (("suncalc get_times + get_position", suncalc), ("Astronomy.sun", sun),
                      ("Astronomy.moon", moon), ("Astronomy.geostationarySatellite", satellite)):
        times[label] = per_call_us(fn, inputs)

    base = times["suncalc get_times + get_position"]
    print(f"{len(inputs)} places and instants; microseconds per call (best of 5 rounds), calls per second:")
    for label, us in times.items():
        print(f"  {label:36s} {us:9.2f} us  {1e6 / us:11.0f} /s")
    print(f"  ratio Astronomy.sun  vs suncalc: {base / times['Astronomy.sun']:6.1f}x faster")
    print(f"  ratio Astronomy.moon vs suncalc: {base / times['Astronomy.moon']:6.1f}x faster")


if __name__ == "__main__":
    main()

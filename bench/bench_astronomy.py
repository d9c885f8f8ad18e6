"""Speed of Astronomy.sun against the suncalc package and of Astronomy.moon
against ephem, in this process, on the same places and instants.

suncalc's work for one place and instant is get_times (the day's sun events)
plus get_position (azimuth and altitude): what Astronomy.sun returns in one
call.  Astronomy.moon returns the moon's position, illumination and phase and
its next rising and setting; ephem's work for the same place and instant is
the moon computed for an observer there (azimuth, altitude, distance, phase)
and the observer's next rising and setting of the moon.  Ratios above 1 mean
orbisk is faster.
"""

import datetime
import random

import ephem
from suncalc import get_position, get_times

from models.orbisk import Astronomy
from timing import best_each, ratio


def cases(n, seed=20240722):
    rnd = random.Random(seed)
    out = []
    for _ in range(n):
        t = datetime.datetime(1990, 1, 1) + datetime.timedelta(seconds=rnd.randrange(60 * 365 * 86400))
        out.append((rnd.uniform(-180, 180), rnd.uniform(-60, 60), rnd.uniform(0, 3000), t))
    return out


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

    def ephem_moon(lon, lat, h, t):
        observer = ephem.Observer()
        observer.lon, observer.lat, observer.elevation = str(lon), str(lat), h
        observer.date = t
        moon = ephem.Moon(observer)
        out = {"az": moon.az, "alt": moon.alt, "distance": moon.earth_distance, "phase": moon.moon_phase}
        for key, step in (("rise", observer.next_rising), ("set", observer.next_setting)):
            try:
                out[key] = step(moon)
            except (ephem.AlwaysUpError, ephem.NeverUpError):
                out[key] = None
        return out

    # Both answer the same question: the sunrise agrees to the second.
    lon, lat, h, t = inputs[0]
    ours = datetime.datetime.fromisoformat(sun(lon, lat, 0.0, t)["Phase"]["sunrise"]).replace(tzinfo=None)
    theirs = get_times(
        datetime.datetime.fromisoformat(sun(lon, lat, 0.0, t)["Phase"]["noon"]).replace(tzinfo=None), lon, lat
    )["sunrise"]
    assert abs((ours - theirs).total_seconds()) < 1, (ours, theirs)

    # The moon too: the same altitude to a degree, the same rising to minutes.
    for lon, lat, h, t in inputs:
        ours = moon(lon, lat, 0.0, t)
        if ours["Phase"]["Rise"] is None:
            continue
        theirs = ephem_moon(lon, lat, 0.0, t)
        assert abs(ours["Altitude"] - theirs["alt"] * 180 / 3.141592653589793) < 1.0, (ours, theirs)
        rise = datetime.datetime.fromisoformat(ours["Phase"]["Rise"]).replace(tzinfo=None)
        assert abs((rise - theirs["rise"].datetime()).total_seconds()) < 600, (rise, theirs["rise"])
        break

    calls = {
        "suncalc get_times + get_position": suncalc,
        "Astronomy.sun": sun,
        "ephem Moon + next rising and setting": ephem_moon,
        "Astronomy.moon": moon,
        "Astronomy.geostationarySatellite": satellite,
    }

    def over_inputs(fn):
        def run():
            for args in inputs:
                fn(*args)

        return run

    seconds = best_each([over_inputs(fn) for fn in calls.values()])
    times = {label: t / len(inputs) * 1e6 for label, t in zip(calls, seconds)}  # microseconds per call

    base = times["suncalc get_times + get_position"]
    moon_base = times["ephem Moon + next rising and setting"]
    print(f"{len(inputs)} places and instants; microseconds per call (best of 5 rounds), calls per second:")
    for label, us in times.items():
        print(f"  {label:38s} {us:9.2f} us  {1e6 / us:11.0f} /s")
    print(f"  ratio Astronomy.sun  vs suncalc: {ratio(base, times['Astronomy.sun'], '6.1f')} faster")
    print(f"  ratio Astronomy.moon vs ephem:   {ratio(moon_base, times['Astronomy.moon'], '6.1f')} faster")


if __name__ == "__main__":
    main()

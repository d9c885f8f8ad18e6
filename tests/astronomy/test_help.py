"""The help texts of the observation operations carry their worked examples,
and the results they show are what the operations return."""

import ast

import pytest

CALLS = {
    "sun": ((101.75232400194169, 36.61087110483754, 2222, 2024, 7, 22, 4, 0, 0), "北京时间 2024-07-22 12:00:00"),
    "moon": ((101.75232400194169, 36.61087110483754, 2222, 2024, 7, 22, 14, 0, 0), "北京时间 2024-07-22 22:00:00"),
    "geostationarySatellite": ((101.75232400194169, 36.61087110483754, 2222, 140.0), None),
}


def example(doc):
    lines = doc.split("\n")
    start = lines.index("        # 结果：")
    body = []
    for line in lines[start + 1 :]:
        if not line.startswith("        # ") or line.startswith("        # 注"):
            break
        body.append(line[len("        # ") :].split("  # ")[0])
    return lines[lines.index("        # 示例：") + 1], ast.literal_eval("".join(body))


@pytest.mark.parametrize("name", list(CALLS))
def test_worked_example_in_help(A, name):
    op = getattr(A, name)
    args, beijing = CALLS[name]
    call, shown = example(op.__doc__)
    assert call.startswith(f"        # >>> orbisk.Astronomy.{name}({', '.join(map(str, args))})")
    if beijing:
        assert call.endswith("# " + beijing)
    result = op(*args)
    if "TimeStamp" in shown:
        assert shown["TimeStamp"]["UTC"] == result["TimeStamp"]["UTC"]
        assert shown["TimeStamp"]["ServerDateTime"].endswith("+08:00")
        shown.pop("TimeStamp"), result.pop("TimeStamp")
    assert shown == result
    assert list(shown) == list(result)


def test_help_layout(A):
    for name in CALLS:
        doc = getattr(A, name).__doc__
        lines = doc.split("\n")
        assert lines[0] == "" and lines[-1] == "        "
        assert lines.index("        # 示例：") < min(i for i, l in enumerate(lines) if l.startswith("        :param "))
        assert [l for l in lines if l.startswith("        :return: ")][0].endswith("失败时抛出异常")
    assert "暂未参与计算" in A.moon.__doc__
    assert "None表示取当前UTC时间" in A.sun.__doc__


@pytest.mark.parametrize(
    "name, param, bounds",
    [
        ("sun", "longitude", "-180～+180"),
        ("sun", "latitude", "-90～+90"),
        ("sun", "elevation", "-10000～+10000"),
        ("sun", "year", "1～9999"),
        ("sun", "month", "1～12"),
        ("moon", "day", "1～31"),
        ("moon", "hour", "0～23"),
        ("moon", "minute", "0～59"),
        ("geostationarySatellite", "elevation", "-10000～+10000"),
        ("geostationarySatellite", "satelliteLongitude", "-180～+180"),
    ],
)
def test_parameter_lines_give_the_range(A, name, param, bounds):
    line = next(l for l in getattr(A, name).__doc__.split("\n") if l.startswith(f"        :param {param}: "))
    assert bounds in line

"""Help texts of the map-sheet operations."""

import pytest

from models.orbisk import MapGrid

from ..module import class_tables


def layout(*lines):
    return "\n" + "".join(" " * 8 + line + "\n" for line in lines) + " " * 8


# The :param lines of each operation's help text, by the name the class
# stores it under.  Its first line (the summary) and its :return: line are
# read from its row in the class table (tests/module/class_tables.py), where
# they are written once.
HELP = {
    "_MapGrid__corner1000000": [
        ":param code: 图幅（新或旧）编号",
    ],
    "map": [
        ":param longitude: 十进制经度，定义域为：[-180 ～ +180]",
        ":param latitude: 十进制纬度，定义域为：[-90 ～ +90]",
        ":param scale: 比例尺分母，定义域为：[1000000（默认） ～ 500]",
    ],
    "parse": [
        ":param code: 国家基本比例尺地形图分幅编号（忽略大小写）",
    ],
    "grid": [
        ":param north: 视窗北边界坐标（十进制纬度），定义域为：[-90 ～ +90]",
        ":param south: 视窗南边界坐标（十进制纬度），定义域为：[-90 ～ +90]",
        ":param west: 视窗西边界坐标（十进制经度），定义域为：[-180 ～ +180]",
        ":param east: 视窗东边界坐标（十进制经度），定义域为：[-180 ～ +180]",
        ":param zoom: 缩放级，默认：0。注：缩放级对应的比例尺为：小于等于5级=1∶1000000；6级=1∶500000；7级=1∶250000；"
        "8级=1∶200000；9级=1∶100000；10级=1∶50000；11级=1∶25000；12级=1∶10000；13级=1∶5000；14级=1∶2000；"
        "15级=1∶1000；大于等于16级=1∶500",
        ":param summary: 是否仅返回概要信息，默认：False",
    ],
}


@pytest.mark.parametrize("name", list(HELP))
def test_help_text(name):
    declared = name.removeprefix("_MapGrid")
    summary, returns = class_tables.summary("MapGrid", declared), class_tables.returns("MapGrid", declared)
    assert getattr(MapGrid, name).__doc__ == layout(summary, *HELP[name], f":return: {returns}")

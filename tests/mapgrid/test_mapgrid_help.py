"""Help texts of the map-sheet operations."""

import pytest

from models.orbisk import MapGrid


def layout(*lines):
    return "\n" + "".join(" " * 8 + line + "\n" for line in lines) + " " * 8


# The lines of each operation's help text, by the name the class stores it
# under.
HELP = {
    "_MapGrid__corner1000000": [
        "由图幅（新或旧）编号计算图幅左下角经度和纬度",
        ":param code: 图幅（新或旧）编号",
        ":return: 所在1∶100万图幅左下角经度和纬度，失败时抛出异常",
    ],
    "map": [
        "由十进制经纬度位置和比例尺分母计算所在比例尺的图幅新旧编号（南半球冠以S前缀，北半球省略N前缀）与边框范围。"
        "注：如果指定位置恰好位于图幅边缘，将返回右上角图幅结果信息",
        ":param longitude: 十进制经度，定义域为：[-180 ～ +180]",
        ":param latitude: 十进制纬度，定义域为：[-90 ～ +90]",
        ":param scale: 比例尺分母，定义域为：[1000000（默认） ～ 500]",
        ":return: 所在比例尺的图幅新旧编号与边框范围构成的字典对象，运行失败时抛出异常",
    ],
    "parse": [
        "由国家基本比例尺地形图分幅（新旧）编号解析图幅边界范围和比例尺信息",
        ":param code: 国家基本比例尺地形图分幅编号（忽略大小写）",
        ":return: 图幅边界范围、比例尺构成的字典对象，运行失败时抛出异常",
    ],
    "grid": [
        "依据视图窗口边框范围和缩放级获取国家基本比例尺地形图分幅经纬网格线（适宜于GIS图形视窗呈现），视窗边界参数将充当经纬网线段的裁剪框",
        ":param north: 视窗北边界坐标（十进制纬度），定义域为：[-90 ～ +90]",
        ":param south: 视窗南边界坐标（十进制纬度），定义域为：[-90 ～ +90]",
        ":param west: 视窗西边界坐标（十进制经度），定义域为：[-180 ～ +180]",
        ":param east: 视窗东边界坐标（十进制经度），定义域为：[-180 ～ +180]",
        ":param zoom: 缩放级，默认：0。注：缩放级对应的比例尺为：小于等于5级=1∶1000000；6级=1∶500000；7级=1∶250000；"
        "8级=1∶200000；9级=1∶100000；10级=1∶50000；11级=1∶25000；12级=1∶10000；13级=1∶5000；14级=1∶2000；"
        "15级=1∶1000；大于等于16级=1∶500",
        ":param summary: 是否仅返回概要信息，默认：False",
        ":return: 如果summary取默认值False，将返回线段类型标识与经纬网和比例尺分母联合构成的枚举型字典迭代器（Iterator）；"
        "如果summary设为True，将返回经纬线个数与经纬线步长和比例尺分母联合构成的枚举型字典迭代器（Iterator）。失败时抛出异常",
    ],
}


@pytest.mark.parametrize("name", list(HELP))
def test_help_text(name):
    assert getattr(MapGrid, name).__doc__ == layout(*HELP[name])

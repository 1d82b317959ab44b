"""Registers by name: one accessor call each, fields by name, refusals before any traffic."""

import pytest

import velt
from velt import catalogue


def test_read_gives_every_field_and_the_raw_value(chip):
    cfg = chip.regs.CodingCfg1.read(stream=0)
    # the preset's 1400-byte slices, less the slice header the NAL group reserves
    assert (cfg.fixedSliceEnable, cfg.bytesPerSlice, cfg.sliceMbs) == (1, 1368, 0x1FFF)
    assert cfg.raw == (cfg.constrIntra << 31 | cfg.patTable << 29 | cfg.sliceMbs << 16
                       | cfg.fixedSliceEnable << 15 | cfg.bytesPerSlice)


def test_each_access_is_the_accessors_traffic(chip):
    with chip.trace() as t:
        chip.regs.CodingCfg1.write(sliceMbs=8, bytesPerSlice=100, stream=3)
        chip.regs.CodingCfg1.update(sliceMbs=9, stream=3)
        value = chip.regs.CodingCfg1.read(stream=3)
    assert [(e.kind, e.register, e.stream) for e in t] == [
        ("select", None, 3), ("write", "CodingCfg1", 3),       # whole: fields not given are 0
        ("select", None, 3), ("read", "CodingCfg1", 3), ("write", "CodingCfg1", 3),  # one field
        ("select", None, 3), ("read", "CodingCfg1", 3)]
    assert t[1].fields == {"constrIntra": 0, "patTable": 0, "sliceMbs": 8, "fixedSliceEnable": 0,
                           "bytesPerSlice": 100}
    assert t[4].value == 9 << 16 | 100
    assert (value.sliceMbs, value.bytesPerSlice) == (9, 100)
    assert chip.regs.CodingCfg1.read(stream=0).sliceMbs == 0x1FFF  # stream 0's copy untouched


def test_per_port_and_per_layer_registers_take_their_indices(chip):
    with chip.trace() as t:
        chip.regs.PortCfg2.write(horRes=640, verRes=480, port=6)
        chip.regs.PortPipCtrl.update(maxMbCol=5, port=6, pip=2)
    assert [(e.kind, e.register) for e in t] == [
        ("write", "Port6Cfg2"), ("read", "Port6Pip2Ctrl"), ("write", "Port6Pip2Ctrl")]
    assert (chip.regs.PortCfg2.read(port=6).horRes, chip.regs.PortPipCtrl.read(port=6, pip=2).maxMbCol) == (640, 5)


@pytest.mark.parametrize("access, refused", [
    (lambda r: r.CodingCfg1.write(sliceMb=8, stream=0), TypeError),         # no such field
    (lambda r: r.CodingCfg1.write(sliceMbs=1 << 13, stream=0), ValueError),  # wider than 13 bits
    (lambda r: r.CodingCfg1.update(sliceMbs=1, bytesPerSlice=1), TypeError),
    (lambda r: r.VlcFifoCfgStat.update(infoOvf=1), TypeError),              # read-only field
    (lambda r: r.VlcFifoCfgStat.write(infoOvf=1), TypeError),
    (lambda r: r.ChipRev.write(raw=1), TypeError),                          # read-only register
    (lambda r: r.PortCfg2.read(), TypeError),                               # per-port: port= needed
    (lambda r: r.PortCfg2.read(port=8), ValueError),
    (lambda r: r.PortPipCtrl.read(port=1, pip=4), ValueError),
    (lambda r: r.ChipRev.read(stream=1), TypeError),                        # not per stream
    (lambda r: r.CodingCfg1.read(stream=32), ValueError),
])
def test_refusals_reach_no_register(chip, access, refused):
    with chip.trace() as t, pytest.raises(refused):
        access(chip.regs)
    assert len(t) == 0


def test_an_unknown_register_is_refused(chip):
    with pytest.raises(AttributeError, match="no register CodingCfg9"):
        chip.regs.CodingCfg9


def test_the_catalogue_names_the_librarys_accessors():
    # Every accessor the package would call for a register exists in the
    # library, and a traced address shared with the host interface is named
    # after the chip's register.
    lib = velt.native.csl()
    missing = []
    for reg in catalogue.REGISTERS.values():
        names = []
        if reg.readable:
            names += [f"get_{reg.name}_{f.name}_fld" for f in reg.fields] if reg.fields_get_only \
                else [f"get_{reg.name}"]
        if reg.writable:
            names += [f"set_{reg.name}", f"set_{reg.name}_flds"]
            names += [f"set_{reg.name}_{f.name}_fld" for f in reg.fields if not f.ro]
        missing += [n for n in names if not hasattr(lib, "QV_CSL_VELT_REGS_" + n)]
    assert missing == []
    assert catalogue.REGISTERS["VldInfoFifo"].fields_get_only
    assert [catalogue.BY_ADDRESS[a][0] for a in (0x0, 0x1000, 0x1100)] == ["ChipId", "Port0Cfg0", "Port1Cfg0"]

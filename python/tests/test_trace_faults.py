"""The simulated chip's trace and fault injection."""

import pytest

import velt


def test_trace_entries_name_register_fields_and_stream(chip):
    with chip.trace() as t:
        chip.lib.QV_CSL_ENC_H264ENCODER_setStreamParams(
            5, velt.record("QV_CSL_ENC_H264ENCODER_NAL", spsGop=30, gopSize=30, fixedSliceEnable=1,
                           bytesPerSlice=1400), 8)
    writes = t.of("write", "CodingCfg1")
    assert [(e.stream, e.fields["bytesPerSlice"], e.fields["fixedSliceEnable"]) for e in writes][-1] == (5, 1368, 1)
    assert t[0].kind == "select" and t[0].value == 5
    assert {e.kind for e in t} == {"select", "read", "write"}


@pytest.mark.parametrize("after, kind, calls_done", [
    (0, "write", 0),   # the very next write fails
    (2, "write", 2),   # two writes pass, the third fails
    (0, "select", 0),
])
def test_an_injected_fault_ends_the_call_with_its_status(chip, after, kind, calls_done):
    nal = velt.record("QV_CSL_ENC_H264ENCODER_NAL", spsGop=30, gopSize=30, bytesPerSlice=1400)
    chip.fail(after=after, kind=kind, status=0xE0000042)
    with chip.trace() as t, pytest.raises(velt.Error) as e:
        chip.lib.QV_CSL_ENC_H264ENCODER_setStreamParams(1, nal, 8)
    assert e.value.code == 0xE0000042
    assert len(t.of(kind)) == calls_done + 1 and t[-1].injected and t[-1].kind == kind
    chip.lib.QV_CSL_ENC_H264ENCODER_setStreamParams(1, nal, 8)  # once only


def test_every_call_fails_until_the_faults_are_cleared(chip):
    chip.fail(kind="read", every=True)
    for _ in range(2):
        with pytest.raises(velt.Error) as e:
            chip.regs.ChipRev.read()
        assert e.value.code == 0xE00000FF and "injected" in e.value.text
    chip.clear_faults()
    assert chip.regs.ChipRev.read().raw == 0x24031501


@pytest.mark.parametrize("args", [dict(kind="log"), dict(after=-1), dict(status=0), dict(after=1, every=True)])
def test_bad_fault_arguments_are_refused(chip, args):
    with pytest.raises(ValueError):
        chip.fail(**args)

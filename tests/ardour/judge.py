"""Judges an ardour-check.sh run from what Ardour printed and from the plug-in states it saved.

Usage: judge.py CREATE_LOG RELOAD_LOG LV2_STATE_AFTER_CREATE LV2_STATE_AFTER_RELOAD SESSION_FILE
"""

import base64
import re
import sys
import xml.etree.ElementTree as ElementTree

# label: (lower, upper, default) in the parameter's own units, as the LV2 bundle declares them
DECLARED = {
    "Room_Size": (0, 1, 0.6), "Damping": (0, 1, 0.3), "Stereo_Width": (0, 1, 1), "Dry/Wet": (0, 1, 0.2),
    "High_Pass": (20, 1000, 20), "Low_Pass": (1000, 20000, 20000), "Freeze": (0, 1, 0), "Bypass": (0, 1, 0),
}

# What session.lua sets through Ardour's controls, before saving and after the reload.
SET_IN_LV2 = {"room": 0.25, "highpass": 150}
SET_IN_LV2_AFTER_RELOAD = {"damp": 0.5}
SET_IN_VST3 = {"Damping": 0.77, "Dry/Wet": 0.55}

# The program session.lua picks for the VST3 plug-in before those edits, normalised, as a VST3 host
# reads it, and in the parameters' own units, as the plug-in saves it.
LARGE_HALL_IN_VST3 = {"Room_Size": 0.9, "Damping": 0.15, "Stereo_Width": 1, "Dry/Wet": 0.35,
                      "High_Pass": 0, "Low_Pass": 0.967183, "Freeze": 0, "Bypass": 0}
LARGE_HALL = {"room": 0.9, "damp": 0.15, "width": 1, "mix": 0.35,
              "highpass": 20, "lowpass": 18000, "freeze": 0, "bypass": 0}
SET_IN_VST3_HELD = {"damp": 0.77, "mix": 0.55}

# The same default values, normalised, as a VST3 host reads them.
VST3_DEFAULTS = {"Room_Size": 0.6, "Damping": 0.3, "Stereo_Width": 1, "Dry/Wet": 0.2,
                 "High_Pass": 0, "Low_Pass": 1, "Freeze": 0, "Bypass": 0}

PLUGIN_DEFAULTS = {"room": 0.6, "damp": 0.3, "width": 1, "mix": 0.2,
                   "highpass": 20, "lowpass": 20000, "freeze": 0, "bypass": 0}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def close(a, b):
    return abs(a - b) <= 1e-5 * max(1.0, abs(b))


def controls(log, step, track):
    """The first control of each label that Ardour printed for this step and track."""
    found = {}
    pattern = re.compile(r"^CONTROL (\S+) (\S+) (\S+) value=(\S+) default=(\S+) lower=(\S+) upper=(\S+)$")

    for line in open(log):
        match = pattern.match(line.strip())

        if match and match[1] == step and match[2] == track and match[3] not in found:
            found[match[3]] = tuple(float(match[i]) for i in range(4, 8))

    return found


def juce_base64(text):
    """Decodes JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then six bits per character."""
    size, characters = text.split(".", 1)
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits, count, result = 0, 0, bytearray()

    for character in characters:
        bits |= table.index(character) << count
        count += 6

        while count >= 8:
            result.append(bits & 0xff)
            bits >>= 8
            count -= 8

    return bytes(result[:int(size)])


def values_in(state_xml):
    """The parameter values in the plug-in's own saved XML."""
    return {p.get("id"): float(p.get("value")) for p in ElementTree.fromstring(state_xml).iter("PARAM")}


def plugin_values(state_ttl):
    """The values the plug-in saved in an LV2 state that Ardour wrote."""
    match = re.search(r'StateString>\s*"([^"]*)"', open(state_ttl).read())

    if match is None:
        return {}

    # The plug-in's own bytes: a magic number, the text size, the XML text.
    return values_in(juce_base64(match[1])[8:].split(b"\0")[0])


def vst3_plugin_values(session_file):
    """The values the VST3 plug-in saved in the chunk Ardour keeps in the session file."""
    chunk = ElementTree.parse(session_file).find(".//Processor[@type='vst3']/vst3/chunk")

    if chunk is None:
        return {}

    match = re.search(rb"<PARAMS.*?</PARAMS>", base64.b64decode(chunk.text), re.DOTALL)
    return values_in(match[0]) if match else {}


create_log, reload_log, state_after_create, state_after_reload, session_file = sys.argv[1:6]

# What Ardour reads from our LV2 metadata.
for label, (lower, upper, default) in DECLARED.items():
    control = controls(create_log, "inserted", "lv2").get(label)
    check(control is not None, f"Ardour shows no LV2 control {label}")

    if control is not None:
        check(close(control[2], lower) and close(control[3], upper) and close(control[1], default),
              f"Ardour reads LV2 {label} as {control[2]} to {control[3]}, default {control[1]}")

# A VST3 host reads the plug-in's own values, and keeps what it set after a program across a reload.
for step, log, expected in (("inserted", create_log, VST3_DEFAULTS),
                            ("rolled", create_log, {**LARGE_HALL_IN_VST3, **SET_IN_VST3}),
                            ("reloaded", reload_log, {**LARGE_HALL_IN_VST3, **SET_IN_VST3}),
                            ("rolled", reload_log, {**LARGE_HALL_IN_VST3, **SET_IN_VST3})):
    shown = controls(log, step, "vst3")

    for label, value in expected.items():
        check(label in shown and close(shown[label][0], value),
              f"Ardour's VST3 control {label} {step} reads {shown.get(label, ('none',))[0]}, not {value}")

# Our Bypass is the VST3 host's bypass switch: Ardour lists one control of that name, not two.
bypass_controls = sum(1 for line in open(create_log) if line.startswith("CONTROL inserted vst3 Bypass "))
check(bypass_controls == 1, f"Ardour lists {bypass_controls} VST3 controls named Bypass, not one")

# What Ardour set through its LV2 controls reached the plug-in, and the reload restored it.
for when, state, expected in (("saved", state_after_create, {**PLUGIN_DEFAULTS, **SET_IN_LV2}),
                              ("saved after the reload", state_after_reload,
                               {**PLUGIN_DEFAULTS, **SET_IN_LV2, **SET_IN_LV2_AFTER_RELOAD})):
    held = plugin_values(state)
    check(held.keys() == expected.keys() and all(close(held[k], v) for k, v in expected.items()),
          f"the LV2 plug-in's state {when} holds {held}, not {expected}")

# The VST3 plug-in itself holds the edits after the reload, as saved again at its end.
held, expected = vst3_plugin_values(session_file), {**LARGE_HALL, **SET_IN_VST3_HELD}
check(held.keys() == expected.keys() and all(close(held[k], v) for k, v in expected.items()),
      f"the VST3 plug-in's state saved after the reload holds {held}, not {expected}")

# Ardour 7.3 keeps its own copy of each LV2 property and reads 0 for any that it has not set itself
# in this process, whatever the plug-in holds: reported, not judged.
reloaded = controls(reload_log, "reloaded", "lv2")
print("Note: Ardour's LV2 controls after the reload read "
      + ", ".join(f"{label} {reloaded[label][0]:g}" for label in DECLARED if label in reloaded))

for failure in failures:
    print("FAILED:", failure)

print(f"Ardour check: {'passed' if not failures else f'{len(failures)} failed'}")
sys.exit(1 if failures else 0)

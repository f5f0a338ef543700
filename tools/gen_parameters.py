#!/usr/bin/env python3
"""Writes the servo-parameter catalogues of the MR-J4 drives as C++ row lists.

The unit and format columns come from the per-drive lists below; each row gives
only its code, help text, interval and default. The script checks every row
against the rules the parameter editor relies on (interval and default forms,
defaults inside their interval) before writing anything.

Usage: tools/gen_parameters.py   (writes src/model/parameter_rows_*.inc)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "model")


def codes(text):
    return text.replace(",", " ").split()


# --- type A (MR-J4-A) --------------------------------------------------------

A_HEX = codes("""PA01 PA02 PA03 PA04 PA08 PA13 PA17 PA18 PA19 PA20 PA21 PA22 PA23 PA24 PA26
PB01 PB02 PB14 PB16 PB17 PB23 PB24 PB25 PB26 PB45 PB47 PB49 PB51 PC14 PC15 PC18 PC19 PC22 PC23
PC24 PC26 PC27 PC36 PC44 PC45 PC60 PC71 PC72 PD01 PD03 PD04 PD05 PD06 PD07 PD08 PD09 PD10 PD11
PD12 PD13 PD14 PD17 PD18 PD19 PD20 PD21 PD22 PD23 PD24 PD25 PD26 PD28 PD29 PD30 PD31 PD32 PD33
PD34 PD41 PD42 PD43 PD44 PD45 PD46 PD47 PE41 PE48 PF09 PF24 PF34 PF45""")

A_UNITS = {
    "%": "PA11 PA12 PA25 PB04 PB12 PC13 PC35 PF23",
    "pulse/rev": "PA15",
    "ms": "PB03 PB10 PB28 PB32 PC01 PC02 PC03 PC04 PC16 PC30 PC31 PC51 PF15 PF25",
    "times": "PB06 PB29",
    "rad/s": "PB07 PB08 PB09 PB18 PB30 PB31 PB60",
    "Hz": "PB13 PB15 PB19 PB20 PB33 PB34 PB46 PB48 PB50 PB52 PB53 PB56 PB57",
    "r/min": "PC05 PC06 PC07 PC08 PC09 PC10 PC11 PC12 PC17 PF31",
    "mV": "PC37 PC38 PC39 PC40",
    "rev": "PC43 PC73",
    "0.0001rev": "PC54",
    "0.01%": "PE44 PE45 PE47",
    "0.1ms": "PE46 PE49",
    "s": "PF18 PF21 PF46",
}

A_FRAC1 = codes("""PA11 PA12 PB07 PB08 PB10 PB19 PB20 PB30 PB32 PB33 PB34 PB52 PB53 PB56 PB57
PB60 PC13 PC35""")
A_FRAC2 = codes("PB06 PB21 PB22 PB29 PB35 PB36 PB54 PB55 PB58 PB59")
A_NEG = codes("PC37 PC38 PC39 PC40 PC54 PC66 PC67 PC68 PC69 PE47 PF21")

# Rows whose every column is fixed: code -> (help, unit, interval, default, format).
A_FULL = {
    "PA01": ("Operation mode", " ", "1000-1268", "1000", "HEX"),
    "PA06": ("Elec. gear numerator (Cmd. pls. mult. factor num.)", " ", "1-16777215", "1000", "DEC"),
    "PA07": ("Elec. gear denominator (Cmd. pls. mult. factor den.)", " ", "1-16777215", "1", "DEC"),
    "PA11": ("Forward rotation torque limit", "%", "0.0-100.0", "100.0", "DEC"),
    "PA15": ("Encoder output pulse", "pulse/rev", "1-4194304", "50", "DEC"),
    "PA19": ("Parameter block", " ", "0000-FFFF", "00AA", "HEX"),
    "PB01": ("Adaptive tuning mode (Adaptive filter II)", "", "0000-0002", "0000", "HEX"),
    "PB06": ("Load inertia moment ratio", "times", "0.00-300.00", "7.00", "DEC"),
    "PB10": ("Speed integral compensation", "ms", "0.1-1000.0", "33.7", "DEC"),
    "PB21": ("Vib. supp. ctrl. 1 - Vibration frequency damping", "", "0.00-0.30", "0.00", "DEC"),
    "PC01": ("Accel. time constant", "ms", "0-50000", "0", "DEC"),
    "PC19": ("Encoder output pulse selection", "", "0000-0151", "0010", "HEX"),
    "PC37": ("Analog speed command offset", "mV", "-9999-9999", "0", "DEC"),
    "PC54": ("Vertical axis freefall prevention compensation amount", "0.0001rev", "-25000-25000", "0", "DEC"),
    "PC66": ("Mark detection range+", "", "-999-999", "0", "DEC"),
    "PC67": ("Mark detection range+", "", "-999-999", "0", "DEC"),
    "PC68": ("Mark detection range-", "", "-999-999", "0", "DEC"),
    "PC69": ("Mark detection range-", "", "-999-999", "0", "DEC"),
    "PD01": ("Input signal automatic on selection 1", "", "0000-FFFF", "1C04", "HEX"),
    "PE04": ("Fully closed loop ctrl. - F/B pls. elec. gear 1 numerator", "", "1-65535", "1", "DEC"),
    "PE05": ("Fully closed loop ctrl. - F/B pls. elec. gear 1 denmtr", "", "1-65535", "1", "DEC"),
    "PE34": ("Fully closed loop ctrl. - F/B pls. elec. gear 2 numerator", "", "1-65535", "1", "DEC"),
    "PE35": ("Fully closed loop ctrl. - F/B pls. elec. gear 2 denmtr", "", "1-65535", "1", "DEC"),
    "PE47": ("Torque offset", "0.01%", "-10000-10000", "0", "DEC"),
    "PF09": ("Function selection F-5", "", "0000-0003", "0000", "HEX"),
    "PF21": ("Drive recorder switching time setting", "s", "-1-32767", "0", "DEC"),
    "PF46": ("Modbus-RTU communication - Communication time-out", "s", "0-60", "0", "DEC"),
}

# code, help, interval, default
A_ROWS = [
    ("PA01", None, None, None),
    ("PA02", "Regenerative option", "0000-00FF", "0000"),
    ("PA03", "Absolute position detection system", "0000-0002", "0000"),
    ("PA04", "Function selection A-1", "0000-2100", "2000"),
    ("PA05", "Number of command input pulses per revolution", "1000-1000000", "10000"),
    ("PA06", None, None, None),
    ("PA07", None, None, None),
    ("PA08", "Auto tuning mode", "0000-0004", "0001"),
    ("PA09", "Auto tuning response", "1-40", "16"),
    ("PA10", "In-position range", "0-65535", "100"),
    ("PA11", None, None, None),
    ("PA12", "Reverse rotation torque limit", "0.0-100.0", "100.0"),
    ("PA13", "Command pulse input form", "0000-0412", "0100"),
    ("PA14", "Rotation direction selection", "0-1", "0"),
    ("PA15", None, None, None),
    ("PA16", "Encoder output pulse 2", "1-4194304", "1"),
    ("PA17", "Servo motor series setting", "0000-FFFF", "0000"),
    ("PA18", "Servo motor type setting", "0000-FFFF", "0000"),
    ("PA19", None, None, None),
    ("PA20", "Tough drive setting", "0000-0110", "0000"),
    ("PA21", "Function selection A-3", "0000-3001", "0001"),
    ("PA22", "Position control composition selection", "0000-0020", "0000"),
    ("PA23", "Drive recorder arbitrary alarm trigger setting", "0000-FFFF", "0000"),
    ("PA24", "Function selection A-4", "0000-0002", "0000"),
    ("PA25", "One-touch tuning - Overshoot permissible level", "0-100", "0"),
    ("PA26", "Function selection A-5", "0000-0001", "0000"),

    ("PB01", None, None, None),
    ("PB02", "Vibration suppression control tuning mode", "0000-0022", "0000"),
    ("PB03", "Position command accel./decel. time constant (Position smoothing)", "0-65535", "0"),
    ("PB04", "Feed forward gain", "0-100", "0"),
    ("PB05", "For manufacturer setting", "0-65535", "500"),
    ("PB06", None, None, None),
    ("PB07", "Model loop gain", "1.0-2000.0", "15.0"),
    ("PB08", "Position loop gain", "1.0-2000.0", "37.0"),
    ("PB09", "Speed loop gain", "20-65535", "823"),
    ("PB10", None, None, None),
    ("PB11", "Speed differential compensation", "0-1000", "980"),
    ("PB12", "Overshoot amount compensation", "0-100", "0"),
    ("PB13", "Machine resonance suppression filter 1", "10-4500", "4500"),
    ("PB14", "Notch shape selection 1", "0000-0330", "0000"),
    ("PB15", "Machine resonance suppression filter 2", "10-4500", "4500"),
    ("PB16", "Notch shape selection 2", "0000-0331", "0000"),
    ("PB17", "Shaft resonance suppression filter", "0000-0F1F", "0000"),
    ("PB18", "Low-pass filter setting", "100-18000", "3141"),
    ("PB19", "Vib. supp. ctrl. 1 - Vibration frequency", "0.1-300.0", "100.0"),
    ("PB20", "Vib. supp. ctrl. 1 - Resonance frequency", "0.1-300.0", "100.0"),
    ("PB21", None, None, None),
    ("PB22", "Vib. supp. ctrl. 1 - Resonance frequency damping", "0.00-0.30", "0.00"),
    ("PB23", "Low-pass filter selection", "0000-0011", "0000"),
    ("PB24", "Slight vibration suppression control", "0000-0012", "0000"),
    ("PB25", "Function selection B-1", "0000-0001", "0000"),
    ("PB26", "Gain switching function", "0000-0114", "0000"),
    ("PB27", "Gain switching condition", "0-9999", "10"),
    ("PB28", "Gain switching time constant", "0-100", "1"),
    ("PB29", "Load inertia moment ratio after gain switching", "0.00-300.00", "7.00"),
    ("PB30", "Position loop gain after gain switching", "0.0-2000.0", "0.0"),
    ("PB31", "Speed loop gain after gain switching", "0-65535", "0"),
    ("PB32", "Speed integral compensation after gain switching", "0.0-5000.0", "0.0"),
    ("PB33", "Vib. supp. ctrl. 1 - Vibration frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB34", "Vib. supp. ctrl. 1 - Resonance frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB35", "Vib. supp. ctrl. 1 - Vibration frequency damping after gain switching", "0.00-0.30", "0.00"),
    ("PB36", "Vib. supp. ctrl. 1 - Resonance frequency damping after gain switching", "0.00-0.30", "0.00"),
    ("PB45", "Command notch filter", "0000-0F3F", "0000"),
    ("PB46", "Machine resonance suppression filter 3", "10-4500", "4500"),
    ("PB47", "Notch shape selection 3", "0000-0331", "0000"),
    ("PB48", "Machine resonance suppression filter 4", "10-4500", "4500"),
    ("PB49", "Notch shape selection 4", "0000-0331", "0000"),
    ("PB50", "Machine resonance suppression filter 5", "10-4500", "4500"),
    ("PB51", "Notch shape selection 5", "0000-0331", "0000"),
    ("PB52", "Vib. supp. ctrl. 2 - Vibration frequency", "0.1-300.0", "100.0"),
    ("PB53", "Vib. supp. ctrl. 2 - Resonance frequency", "0.1-300.0", "100.0"),
    ("PB54", "Vib. supp. ctrl. 2 - Vibration frequency damping", "0.00-0.30", "0.00"),
    ("PB55", "Vib. supp. ctrl. 2 - Resonance frequency damping", "0.00-0.30", "0.00"),
    ("PB56", "Vib. supp. ctrl. 2 - Vibration frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB57", "Vib. supp. ctrl. 2 - Resonance frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB58", "Vib. supp. ctrl. 2 - Vibration frequency damping after gain switching", "0.00-0.30", "0.00"),
    ("PB59", "Vib. supp. ctrl. 2 - Resonance frequency damping after gain switching", "0.00-0.30", "0.00"),
    ("PB60", "Model loop gain after gain switching", "0.0-2000.0", "0.0"),

    ("PC01", None, None, None),
    ("PC02", "Decel. time constant", "0-50000", "0"),
    ("PC03", "S-pattern accel./decel. time constant", "0-5000", "0"),
    ("PC04", "Torque command time constant", "0-50000", "0"),
    ("PC05", "Internal speed command 1", "0-10000", "100"),
    ("PC06", "Internal speed command 2", "0-10000", "500"),
    ("PC07", "Internal speed command 3", "0-10000", "1000"),
    ("PC08", "Internal speed command 4", "0-10000", "200"),
    ("PC09", "Internal speed command 5", "0-10000", "300"),
    ("PC10", "Internal speed command 6", "0-10000", "500"),
    ("PC11", "Internal speed command 7", "0-10000", "800"),
    ("PC12", "Analog speed command - Maximum speed", "0-50000", "0"),
    ("PC13", "Analog torque command maximum output", "0.0-1000.0", "100.0"),
    ("PC14", "Analog monitor 1 output", "0000-0035", "0000"),
    ("PC15", "Analog monitor 2 output", "0000-0035", "0001"),
    ("PC16", "Electromagnetic brake sequence output", "0-1000", "0"),
    ("PC17", "Zero speed", "0-10000", "50"),
    ("PC18", "Alarm history clear", "0000-0001", "0000"),
    ("PC19", None, None, None),
    ("PC22", "Function selection C-1", "0000-1000", "0000"),
    ("PC23", "Function selection C-2", "0000-0011", "0000"),
    ("PC24", "Function selection C-3", "0000-0001", "0000"),
    ("PC26", "Function selection C-5", "0000-0011", "0000"),
    ("PC27", "Function selection C-4", "0000-0001", "0000"),
    ("PC30", "Accel. time constant 2", "0-50000", "0"),
    ("PC31", "Decel. time constant 2", "0-50000", "0"),
    ("PC32", "Cmd. pls. mult. factor num. 2", "1-16777215", "1"),
    ("PC33", "Cmd. pls. mult. factor num. 3", "1-16777215", "1"),
    ("PC34", "Cmd. pls. mult. factor num. 4", "1-16777215", "1"),
    ("PC35", "Internal torque limit 2", "0.0-100.0", "100.0"),
    ("PC36", "Status display selection", "0000-001F", "0000"),
    ("PC37", None, None, None),
    ("PC38", "Analog torque command offset", "-9999-9999", "0"),
    ("PC39", "Analog monitor 1 offset", "-9999-9999", "0"),
    ("PC40", "Analog monitor 2 offset", "-9999-9999", "0"),
    ("PC43", "Error excessive alarm detection level", "0-1000", "0"),
    ("PC44", "Function selection C-9", "0000-0011", "0000"),
    ("PC45", "Function selection C-A", "0000-0001", "0000"),
    ("PC51", "Forced stop deceleration time constant", "0-20000", "100"),
    ("PC54", None, None, None),
    ("PC60", "Function selection C-D", "0000-1000", "0000"),
    ("PC66", None, None, None),
    ("PC67", None, None, None),
    ("PC68", None, None, None),
    ("PC69", None, None, None),
    ("PC70", "Mark detection fixed pitch", "0-65535", "0"),
    ("PC71", "Function selection C-E", "0000-0001", "0000"),
    ("PC72", "Function selection C-F", "0000-0001", "0000"),
    ("PC73", "Error excessive warning level", "0-1000", "0"),

    ("PD01", None, None, None),
    ("PD03", "Input device selection 1L", "0000-3F3F", "0202"),
    ("PD04", "Input device selection 1H", "0000-003F", "0002"),
    ("PD05", "Input device selection 2L", "0000-3F3F", "2100"),
    ("PD06", "Input device selection 2H", "0000-003F", "0021"),
    ("PD07", "Input device selection 3L", "0000-3F3F", "0704"),
    ("PD08", "Input device selection 3H", "0000-003F", "0007"),
    ("PD09", "Input device selection 4L", "0000-3F3F", "0805"),
    ("PD10", "Input device selection 4H", "0000-003F", "0008"),
    ("PD11", "Input device selection 5L", "0000-3F3F", "0303"),
    ("PD12", "Input device selection 5H", "0000-003F", "0038"),
    ("PD13", "Input device selection 6L", "0000-3F3F", "2006"),
    ("PD14", "Input device selection 6H", "0000-003F", "0020"),
    ("PD17", "Input device selection 8L", "0000-3F3F", "0A0A"),
    ("PD18", "Input device selection 8H", "0000-003F", "0000"),
    ("PD19", "Input device selection 9L", "0000-3F3F", "0B0B"),
    ("PD20", "Input device selection 9H", "0000-003F", "0000"),
    ("PD21", "Input device selection 10L", "0000-3F3F", "0303"),
    ("PD22", "Input device selection 10H", "0000-003F", "0003"),
    ("PD23", "Output device selection 1", "0000-003F", "0004"),
    ("PD24", "Output device selection 2", "0000-003F", "000C"),
    ("PD25", "Output device selection 3", "0000-003F", "0004"),
    ("PD26", "Output device selection 4", "0000-003F", "0007"),
    ("PD28", "Output device selection 6", "0000-003F", "0002"),
    ("PD29", "Input filter setting", "0000-1215", "0004"),
    ("PD30", "Function selection D-1", "0000-0111", "0000"),
    ("PD31", "Function selection D-2", "0000-0111", "0000"),
    ("PD32", "Function selection D-3", "0000-0111", "0000"),
    ("PD33", "Function selection D-4", "0000-0111", "0000"),
    ("PD34", "Function selection D-5", "0000-0111", "0000"),
    ("PD41", "Function selection D-6", "0000-0111", "0000"),
    ("PD42", "Function selection D-7", "0000-0111", "0000"),
    ("PD43", "Input device selection 11L", "0000-3F3F", "0000"),
    ("PD44", "Input device selection 11H", "0000-003F", "0000"),
    ("PD45", "Input device selection 12L", "0000-3F3F", "0000"),
    ("PD46", "Input device selection 12H", "0000-003F", "0000"),
    ("PD47", "Output device selection 7", "0000-003F", "0000"),

    ("PE04", None, None, None),
    ("PE05", None, None, None),
    ("PE34", None, None, None),
    ("PE35", None, None, None),
    ("PE41", "Function selection E-3", "0000-0001", "0000"),
    ("PE44", "Lost motion comp. positive-side compensation value selection", "0-30000", "0"),
    ("PE45", "Lost motion comp. negative-side compensation value selection", "0-30000", "0"),
    ("PE46", "Lost motion filter setting", "0-30000", "0"),
    ("PE47", None, None, None),
    ("PE48", "Lost motion compensation function selection", "0000-0011", "0000"),
    ("PE49", "Lost motion compensation timing", "0-30000", "0"),
    ("PE50", "Lost motion compensation non-sensitive band", "0-65535", "0"),

    ("PF09", None, None, None),
    ("PF15", "Electronic dynamic brake operating time", "0-10000", "100"),
    ("PF18", "STO diagnosis error detection time", "0-60", "10"),
    ("PF21", None, None, None),
    ("PF23", "Vibration tough drive - Oscillation detection level", "0-300", "50"),
    ("PF24", "Vibration tough drive function selection", "0000-0012", "0000"),
    ("PF25", "Instantaneous power failure tough drive - Detection time", "30-2000", "200"),
    ("PF31", "Machine diagnosis func. - Friction judgement speed", "0-65535", "0"),
    ("PF34", "RS-422 communication function selection 3", "0000-0001", "0000"),
    ("PF45", "Function selection F-12", "0000-0001", "0000"),
    ("PF46", None, None, None),
]

# --- type B (MR-J4-B) --------------------------------------------------------

B_HEX = codes("""PA01 PA02 PA03 PA04 PA08 PA19 PA20 PA21 PA22 PA23 PA24 PA26 PB01 PB02 PB14 PB16
PB17 PB23 PB24 PB25 PB26 PB45 PB47 PB49 PB51 PC03 PC04 PC05 PC06 PC09 PC10 PC17 PC18 PC20 PC21
PC26 PC27 PC29 PC45 PD02 PD07 PD08 PD09 PD11 PD12 PD13 PD14 PD15 PD16 PD17 PE10 PE41 PE48 PF02
PF06 PF24""")

B_UNITS = {
    "pulse": "PA10 PC13",
    "pulse/rev": "PA15",
    "%": "PA25 PB04 PB12 PD30 PD31 PF23",
    "rad/s": "PB03 PB07 PB08 PB09 PB18 PB30 PB31 PB60",
    "times": "PB06 PB29",
    "ms": "PB10 PB28 PB32 PC02 PC24 PF12 PF25",
    "Hz": "PB13 PB15 PB19 PB20 PB33 PB34 PB46 PB48 PB50 PB52 PB53 PB56 PB57",
    "rev": "PC01",
    "r/min": "PC07 PC08 PD32 PF31",
    "mV": "PC11 PC12",
    "1000pulse": "PC14",
    "0.0001rev": "PC31",
    "0.01%": "PE44 PE45 PE47",
    "0.1ms": "PE46 PE49",
    "s": "PF18 PF21",
}

B_FRAC1 = codes("""PB06 PB07 PB08 PB10 PB19 PB20 PB21 PB22 PB29 PB30 PB32 PB33 PB34 PB35 PB36
PB52 PB53 PB54 PB55 PB56 PB57 PB58 PB59 PB60""")
B_FRAC2 = []
B_NEG = codes("PC11 PC12 PC13 PC14 PC31 PE47 PF21")

B_FULL = {
    "PA01": ("Operation mode", " ", "0000-1260", "1000", "HEX"),
    "PA10": ("In-position range", "pulse", "0-65535", "1600", "DEC"),
    "PA15": ("Encoder output pulse", "pulse/rev", "1-65535", "4000", "DEC"),
    "PB01": ("Adaptive tuning mode (Adaptive filter 2)", " ", "0000-0002", "0000", "HEX"),
    "PB03": ("Torque feedback loop gain", "rad/s", "0-18000", "18000", "DEC"),
    "PB06": ("Load inertia moment ratio", "times", "0.0-300.0", "7.0", "DEC"),
    "PB21": ("Vib. supp. ctrl. 1 - Vibration frequency damping", " ", "0.0-0.3", "0.0", "DEC"),
    "PC01": ("Error excessive alarm level", "rev", "0-1000", "0", "DEC"),
    "PC13": ("Analog monitor - F/B pos. output standart data - Low", "pulse", "-9999-9999", "0", "DEC"),
    "PC14": ("Analog monitor - F/B pos. output standart data - High", "1000pulse", "-9999-9999", "0", "DEC"),
    "PC45": ("***POLARITY OF LOAD SIDE***", "", "0000-0001", "0000", "HEX"),
    "PD02": ("Input signal automatic on selection 2", " ", "0000-0003", "0000", "HEX"),
    "PE10": ("Fully closed loop function selection 3", " ", "0000-1310", "0000", "HEX"),
    "PF02": ("Function selection F-2", " ", "0000-0112", "0000", "HEX"),
    "PF31": ("Machine diagnosis func. - Friction judgement speed", "r/min", "0-65535", "0", "DEC"),
}

B_ROWS = [
    ("PA01", None, None, None),
    ("PA02", "Regenerative option", "0000-00FF", "0000"),
    ("PA03", "Absolute position detection system", "0000-0001", "0000"),
    ("PA04", "Function selection A-1", "0000-2100", "2000"),
    ("PA08", "Auto tuning mode", "0000-0004", "0001"),
    ("PA09", "Auto tuning response", "1-40", "16"),
    ("PA10", None, None, None),
    ("PA14", "Rotation direction selection", "0-1", "0"),
    ("PA15", None, None, None),
    ("PA16", "Encoder output pulse 2", "1-65535", "1"),
    ("PA19", "Parameter block", "0000-FFFF", "00AB"),
    ("PA20", "Tough drive setting", "0000-0110", "0000"),
    ("PA21", "Function selection A-3", "0000-0001", "0001"),
    ("PA22", "Position control composition selection", "0000-0020", "0000"),
    ("PA23", "Drive recorder arbitrary alarm trigger setting", "0000-FFFF", "0000"),
    # The drive accepts 0000 to 0002 here; 0000 is its factory setting.
    ("PA24", "Function selection A-4", "0000-0002", "0000"),
    ("PA25", "One-touch tuning - Overshoot permissible level", "0-100", "0"),
    ("PA26", "Function selection A-5", "0000-0001", "0000"),

    ("PB01", None, None, None),
    ("PB02", "Vibration suppression control tuning mode", "0000-0022", "0000"),
    ("PB03", None, None, None),
    ("PB04", "Feed forward gain", "0-100", "0"),
    ("PB06", None, None, None),
    ("PB07", "Model loop gain", "1.0-2000.0", "15.0"),
    ("PB08", "Position loop gain", "1.0-2000.0", "37.0"),
    ("PB09", "Speed loop gain", "20-65535", "823"),
    ("PB10", "Speed integral compensation", "0.1-1000.0", "33.7"),
    ("PB11", "Speed differential compensation", "0-1000", "980"),
    ("PB12", "Overshoot amount compensation", "0-100", "0"),
    ("PB13", "Machine resonance suppression filter 1", "10-4500", "4500"),
    ("PB14", "Notch shape selection 1", "0000-0330", "0000"),
    ("PB15", "Machine resonance suppression filter 2", "10-4500", "4500"),
    ("PB16", "Notch shape selection 2", "0000-0331", "0000"),
    ("PB17", "Shaft resonance suppression filter", "0000-0F1F", "0000"),
    ("PB18", "Low-pass filter setting", "100-18000", "3141"),
    ("PB19", "Vib. supp. ctrl. 1 - Vibration frequency", "0.1-300.0", "100.0"),
    ("PB20", "Vib. supp. ctrl. 1 - Resonance frequency", "0.1-300.0", "100.0"),
    ("PB21", None, None, None),
    ("PB22", "Vib. supp. ctrl. 1 - Resonance frequency damping", "0.0-0.3", "0.0"),
    ("PB23", "Low-pass filter selection", "0000-0011", "0000"),
    ("PB24", "Slight vibration suppression control", "0000-0012", "0000"),
    ("PB25", "Function selection B-1", "0000-0001", "0000"),
    ("PB26", "Gain switching function", "0000-0114", "0000"),
    ("PB27", "Gain switching condition", "0-9999", "10"),
    ("PB28", "Gain switching time constant", "0-100", "1"),
    ("PB29", "Load inertia moment ratio after gain switching", "0.0-300.0", "7.0"),
    ("PB30", "Position loop gain after gain switching", "0.0-2000.0", "0.0"),
    ("PB31", "Speed loop gain after gain switching", "0-65535", "0"),
    ("PB32", "Speed integral compensation after gain switching", "0.0-5000.0", "0.0"),
    ("PB33", "Vib. supp. ctrl. 1 - Vibration frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB34", "Vib. supp. ctrl. 1 - Resonance frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB35", "Vib. supp. ctrl. 1 - Vibration frequency damping after gain switching", "0.0-0.3", "0.0"),
    ("PB36", "Vib. supp. ctrl. 1 - Resonance frequency damping after gain switching", "0.0-0.3", "0.0"),
    ("PB45", "Command notch filter", "0000-0F3F", "0000"),
    ("PB46", "Machine resonance suppression filter 3", "10-4500", "4500"),
    ("PB47", "Notch shape selection 3", "0000-0331", "0000"),
    ("PB48", "Machine resonance suppression filter 4", "10-4500", "4500"),
    ("PB49", "Notch shape selection 4", "0000-0331", "0000"),
    ("PB50", "Machine resonance suppression filter 5", "10-4500", "4500"),
    ("PB51", "Notch shape selection 5", "0000-0331", "0000"),
    ("PB52", "Vib. supp. ctrl. 2 - Vibration frequency", "0.1-300.0", "100.0"),
    ("PB53", "Vib. supp. ctrl. 2 - Resonance frequency", "0.1-300.0", "100.0"),
    ("PB54", "Vib. supp. ctrl. 2 - Vibration frequency damping", "0.0-0.3", "0.0"),
    ("PB55", "Vib. supp. ctrl. 2 - Resonance frequency damping", "0.0-0.3", "0.0"),
    ("PB56", "Vib. supp. ctrl. 2 - Vibration frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB57", "Vib. supp. ctrl. 2 - Resonance frequency after gain switching", "0.0-300.0", "0.0"),
    ("PB58", "Vib. supp. ctrl. 2 - Vibration frequency damping after gain switching", "0.0-0.3", "0.0"),
    ("PB59", "Vib. supp. ctrl. 2 - Resonance frequency damping after gain switching", "0.0-0.3", "0.0"),
    ("PB60", "Model loop gain after gain switching", "0.0-2000.0", "0.0"),

    ("PC01", None, None, None),
    ("PC02", "Electromagnetic brake sequence output", "0-1000", "0"),
    ("PC03", "Encoder output pulse selection", "0000-0131", "0010"),
    ("PC04", "Function selection C-1", "0000-1000", "0000"),
    ("PC05", "Function selection C-2", "0000-0001", "0000"),
    ("PC06", "Function selection C-3", "0000-0001", "0000"),
    ("PC07", "Zero speed", "0-10000", "50"),
    ("PC08", "Overspeed alarm detection level", "0-20000", "0"),
    ("PC09", "Analog monitor 1 output", "0000-0035", "0000"),
    ("PC10", "Analog monitor 2 output", "0000-0035", "0001"),
    ("PC11", "Analog monitor 1 offset", "-999-999", "0"),
    ("PC12", "Analog monitor 2 offset", "-999-999", "0"),
    ("PC13", None, None, None),
    ("PC14", None, None, None),
    ("PC17", "Function selection C-4", "0000-0001", "0000"),
    ("PC18", "Function selection C-5", "0000-0001", "0000"),
    ("PC20", "Function selection C-7", "0000-0001", "0000"),
    ("PC21", "Alarm history clear", "0000-0001", "0000"),
    ("PC24", "Forced stop deceleration time constant", "0-20000", "100"),
    ("PC26", "Function selection C-8", "0000-0001", "0000"),
    ("PC27", "Function selection C-9", "0000-0001", "0000"),
    ("PC29", "Function selection C-B", "0000-1000", "0000"),
    ("PC31", "Vertical axis freefall prevention compensation amount", "-25000-25000", "0"),
    ("PC38", "Error excessive warning level", "0-1000", "0"),
    ("PC45", None, None, None),

    ("PD02", None, None, None),
    ("PD07", "Output device selection 1", "0000-003F", "0005"),
    ("PD08", "Output device selection 2", "0000-003F", "0004"),
    ("PD09", "Output device selection 3", "0000-003F", "0003"),
    ("PD11", "Input filter setting", "0000-0004", "0004"),
    ("PD12", "Function selection D-1", "0000-0101", "0000"),
    ("PD13", "Function selection D-2", "0000-0101", "0000"),
    ("PD14", "Function selection D-3", "0000-0101", "0000"),
    ("PD15", "Driver communication setting", "0000-0011", "0000"),
    ("PD16", "Driver communication setting - Master - Transmit data selection 1", "0000-0038", "0000"),
    ("PD17", "Driver communication setting - Master - Transmit data selection 2", "0000-0038", "0000"),
    ("PD20", "Driver communication setting - Slave - Master axis No. selection 1", "0-32", "0"),
    ("PD30", "Master-slave operation - Torque command coefficient on slave", "0-500", "0"),
    ("PD31", "Master-slave operation - Speed limit coefficient on slave", "0-500", "0"),
    ("PD32", "Master-slave operation - Speed limit adjusted value on slave", "0-32767", "0"),

    ("PE10", None, None, None),
    ("PE41", "Function selection E-3", "0000-0001", "0000"),
    ("PE44", "Lost motion comp. positive-side compensation value selection", "0-30000", "0"),
    ("PE45", "Lost motion comp. negative-side compensation value selection", "0-30000", "0"),
    ("PE46", "Lost motion filter setting", "0-30000", "0"),
    ("PE47", "Torque offset", "-10000-10000", "0"),
    ("PE48", "Lost motion compensation function selection", "0000-0011", "0000"),
    ("PE49", "Lost motion compensation timing", "0-30000", "0"),
    ("PE50", "Lost motion compensation non-sensitive band", "0-65535", "0"),

    ("PF02", None, None, None),
    ("PF06", "Function selection F-5", "0000-0003", "0000"),
    ("PF12", "Electronic dynamic brake operating time", "0-10000", "2000"),
    ("PF18", "STO diagnosis error detection time", "0-60", "0"),
    ("PF21", "Drive recorder switching time setting", "-1-32767", "0"),
    ("PF23", "Vibration tough drive - Oscillation detection level", "0-300", "50"),
    ("PF24", "Vibration tough drive function selection", "0000-0012", "0000"),
    ("PF25", "Instantaneous power failure tough drive - Detection time", "30-200", "200"),
    ("PF31", None, None, None),
]


def unit_of(code, units, default_other, exceptions):
    """The listed unit; else the drive's blank for the PA group (" ") or its
    default for the other groups."""
    for unit, cs in units.items():
        if code in cs.split():
            return unit
    if code in exceptions:
        return exceptions[code]
    return " " if code.startswith("PA") else default_other


def split_interval(s):
    i = s.find("-", 1 if s.startswith("-") else 0)
    return s[:i], s[i + 1:]


def check(code, help_, unit, interval, default, fmt, frac1, frac2, neg):
    where = "%s: " % code
    assert re.fullmatch(r"P[A-F]\d\d", code), where + "code"
    assert help_ and help_.isascii(), where + "help"
    lo, hi = split_interval(interval)
    if fmt == "HEX":
        for t in (lo, hi, default):
            assert re.fullmatch(r"[0-9A-F]{4}", t), where + "hex form " + t
        assert lo == "0000" or (code == "PA01" and interval == "1000-1268"), where + "hex low"
        assert int(lo, 16) <= int(default, 16) <= int(hi, 16), where + "default range"
        assert int(lo, 16) <= int(hi, 16), where + "hex order"
        return
    assert fmt == "DEC", where + "format"
    decimals = 1 if code in frac1 else 2 if code in frac2 else 0
    pat = r"-?\d+" + (r"\.\d{%d}" % decimals if decimals else "")
    for t in (lo, hi, default):
        assert re.fullmatch(pat, t), where + "dec form " + t
    assert lo.startswith("-") == (code in neg), where + "negative bound"
    assert not hi.startswith("-"), where + "upper bound"
    assert float(lo) <= float(default) <= float(hi), where + "default range"


def build(rows, full, hex_codes, units, frac1, frac2, neg, exceptions, other_unit):
    out = []
    prev = ""
    for code, help_, interval, default in rows:
        assert code > prev, code + " order"
        prev = code
        fmt = "HEX" if code in hex_codes else "DEC"
        unit = unit_of(code, units, other_unit, exceptions)
        if help_ is None:
            fh, fu, fi, fd, ff = full[code]
            assert fu == unit and ff == fmt, code + " full row disagrees with the lists"
            help_, interval, default = fh, fi, fd
        check(code, help_, unit, interval, default, fmt, frac1, frac2, neg)
        out.append((code, help_, unit, interval, default, fmt))
    assert set(full) <= {r[0] for r in out}
    for c in list(hex_codes) + frac1 + frac2 + neg:
        assert c in {r[0] for r in out}, c + " listed but not in the catalogue"
    return out


def emit(path, rows, comment):
    def q(s):
        return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
    with open(path, "w") as f:
        f.write("// %s\n// Generated by tools/gen_parameters.py; edit the script, not this file.\n"
                % comment)
        for r in rows:
            f.write("ParameterRecord(%s),\n" % ", ".join(q(x) for x in r))


def main():
    a = build(A_ROWS, A_FULL, A_HEX, A_UNITS, A_FRAC1, A_FRAC2, A_NEG, {}, "")
    b = build(B_ROWS, B_FULL, B_HEX, B_UNITS, B_FRAC1, B_FRAC2, B_NEG, {"PC45": ""}, " ")
    assert len(a) == 187 and len(b) == 127, (len(a), len(b))
    for rows, want in ((a, [26, 52, 49, 37, 12, 11]), (b, [18, 51, 25, 15, 9, 9])):
        got = [sum(1 for r in rows if r[0][1] == g) for g in "ABCDEF"]
        assert got == want, got
    assert sum(r[5] == "HEX" for r in a) == 86 and sum(r[5] == "HEX" for r in b) == 56
    emit(os.path.join(OUT, "parameter_rows_type_a.inc"), a, "MR-J4-A servo parameters.")
    emit(os.path.join(OUT, "parameter_rows_type_b.inc"), b, "MR-J4-B servo parameters.")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the seed corpus of each harness into fuzz/corpus/<harness>/ (run from anywhere)."""
import gzip
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WLSTEP = 4.999998750699306e-7


def out(harness, name, data):
    d = os.path.join(HERE, "corpus", harness)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def iwl(nm):
    return round(math.log(nm) / WLSTEP)


def packed(iwl_, ispc=-3510, ixen=19384, ixgf=15384, ixd1=24884, ixd2=10384, ixd3=9384):
    return struct.pack("<ihHHHHH", iwl_, ispc, ixen, ixgf, ixd1, ixd2, ixd3)


def header_payload(nlines=0, ifvac=0, wlbeg=400.0, wlend=410.0, resolution=500000.0, size=2848):
    p = bytearray(max(size, 2856))
    struct.pack_into("<i", p, 0, nlines)
    struct.pack_into("<i", p, 8, ifvac)
    struct.pack_into("<ddddd", p, 2800, wlbeg, wlend, resolution, 1 + 1 / resolution,
                     math.log(1 + 1 / resolution))
    return bytes(p[:size])


def framed(payload, lead=None):
    n = len(payload)
    return struct.pack("<i", n if lead is None else lead) + payload + struct.pack("<i", n)


def split(payload, piece):
    out_ = b""
    for at in range(0, len(payload), piece):
        chunk = payload[at:at + piece]
        last = at + piece >= len(payload)
        out_ += struct.pack("<i", len(chunk) if last else -len(chunk)) + chunk + struct.pack("<i", len(chunk))
    return out_


# header_read: a first byte (bit 0: through a pipe), then the header file.
for mode in (0, 1):
    out("header_read", f"read_form_{mode}", bytes([mode]) + framed(header_payload()))
    out("header_read", f"written_form_{mode}", bytes([mode]) + framed(header_payload(size=2856)))
    out("header_read", f"sub_records_{mode}", bytes([mode]) + split(header_payload(), 1000))
out("header_read", "short_payload", bytes([0]) + framed(header_payload(size=100)))
out("header_read", "two_records", bytes([0]) + framed(header_payload()) + framed(b"\x33" * 40))
out("header_read", "cut_short", bytes([0]) + framed(header_payload())[:2000])

# line_conversion: the record, RATIOLG, IGRID0, IFVAC.
ratiolg = math.log(1 + 1 / 500000)
for ifvac in (0, 1):
    out("line_conversion", f"worked_line_{ifvac}",
        packed(12000000, -3521) + struct.pack("<dii", ratiolg, 2995736, ifvac))
out("line_conversion", "high_indexes",
    packed(12000000, -2620, 60000, 54916, 32769, 65535, 1) + struct.pack("<dii", ratiolg, 2995736, 0))

# unit_name: name, HOME, working directory, FORT77 value, separated by NUL.
out("unit_name", "plain", b"fort.11")
out("unit_name", "tilde", b"  ~/out/c.bin  \0/home/u\0/data/run\0  lines.bin ")
out("unit_name", "absolute", b"/abs/lines.bin\0/home/u\0/\0")

# whole_run: flags, header, line list.
def built(nlines=0, ifvac=0, wlbeg=400.0, wlend=410.0, code=0, split_=0):
    return struct.pack("<iidddHB", nlines, ifvac, wlbeg, wlend, ratiolg, code, split_)


window_lines = b"".join(packed(iwl(395.0 + 0.5 * k), -3510 - 10 * (k % 7)) for k in range(40))
out("whole_run", "window_inside", bytes([1]) + built(nlines=7) + window_lines)
out("whole_run", "old_records_size_limit", bytes([1 | 2 | 4]) + built(nlines=7) + window_lines)
out("whole_run", "header_rewrite_too_large", bytes([1 | 12]) + built() + window_lines)
out("whole_run", "sub_records_vacuum", bytes([1]) + built(ifvac=1, split_=20) + window_lines)
out("whole_run", "window_below", bytes([1]) + built(wlbeg=300.0, wlend=310.0) + window_lines)
out("whole_run", "window_above", bytes([1]) + built(wlbeg=500.0, wlend=510.0) + window_lines)
out("whole_run", "incomplete_last", bytes([1]) + built(wlbeg=390.0, wlend=430.0) + window_lines + b"\x01\x02\x03")
raw = framed(header_payload(nlines=3, size=2856))
out("whole_run", "raw_header", bytes([0]) + struct.pack("<H", len(raw)) + raw + window_lines)
out("whole_run", "empty_list", bytes([1]) + built())


# The line list readers: invented extracts, tables and lists in the shape of real ones, plain,
# with Windows line endings and gzip-compressed.
def vald_closing(stellar, scaled):
    out = ""
    if stellar:
        out += "'invented_model_T05000G45.krz',\n'H :  0.92','He: -1.11',\n"
        out += "'Li:-10.94','Be:-10.64','B : -9.49','C : -3.52','N : -4.12','O : -3.21',\n"
        out += "'Es:-20.00','END'\n"
    if scaled:
        out += "* oscillator strengths were scaled by the solar isotopic ratios.\n"
    return out + " References:\n  1. QX01: an invented reference\n  2. QX02: another invented reference\n"


VALD_SHORT = (
    "  1990.00000,  6600.00000,      6,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro\n"
    "                                                                    Damping parameters   Lande  Central\n"
    "Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference\n"
    "'Fe 2',       1999.6000,   1.0405, 1.0, -1.234, 8.480,-6.530, -7.880,  1.330, 0.400, 'QX02 Fe+'\n"
    "'Fe 2',       1999.9000,   0.9864, 1.0, -0.512, 8.400,-6.500, -7.850,  1.330, 0.400, 'QX02 Fe+'\n"
    "'Ni 2',       1999.4520,   1.0407, 1.0, -2.110, 8.560,-6.450, -7.810,  1.330, 0.400, 'QX03 Ni+'\n"
    "'MgH 1',      5170.0000,   0.8000, 1.0, -2.000, 0.000, 0.000,  0.000,  0.999, 0.010, 'QX18 MgH'\n"
    "'H 1',        6562.7970,  10.1988, 1.0,  0.710, 8.766, 2.000,  3.000,  0.000, 0.900, 'QX19 H'\n"
    "'Ti 1',       6554.2230,   1.4432, 1.0, -1.150, 7.870,-6.070, 284.261,  1.070, 0.606, '   9 wl:QX17   9 gf:QX17 Ti'\n"
)
VALD_LONG = (
    " WARNING: Output was truncated to 2 lines\n"
    "                                                                    Lande factors        Damping parameters\n"
    "Elm Ion       WL_vac(nm)   log gf* E_low(cm^-1) J lo  E_up(cm^-1) J up  lower  upper   mean   Rad.  Stark   Waals\n"
    "'Fe 2',       651.78770, -3.372, 23320.714, 3.5, 38663.133, 3.5, 1.320, 1.340, 1.330, 8.480,-6.530,-7.880,\n"
    "'  LS                               3d6.(5D).4s b4F'\n"
    "'  LS                              3d6.(5D).4p z4D*'\n"
    "'_          QX02   QX02   QX03   QX03   QX03   QX03 Fe+'\n"
    "'Ca 1',       657.46017, -4.240, 0.000, 0.0, 15210.047, 1.0, 0.000, 1.500, 1.500, 3.560, 0.000, 237.247,\n"
    "'  LS                                         4s2 1S'\n"
    "'  LS                                       4s.4p 3P*'\n"
    "'_          QX20   QX20   QX20   QX20   QX20   QX20 Ca'\n"
)
NIST = (
    "element,sp_num,obs_wl_air(nm),unc_obs_wl,ritz_wl_air(nm),Aki(s^-1),log_gf,Acc,Ei(cm-1),Ek(cm-1),g_i,g_k\n"
    '"Fe","2","199.94520","","199.9452","","-1.000","C","1000.000","50997.500","8","6"\n'
    '"Fe","2","","","651.60766","1.1112e+04","","C","(23320.714)","38663.133","8","6"\n'
    '"Ti","1","=""655.42230?""","","655.4223","","[-1.150]","D","11640.193","26893.318","5","5"\n'
    '"Fe","1","1999.60000","","","","-2.500","C","1000.000","6001.000","","",\n'
    '"Ba","4","650.20000","","","","-1.000","C","1000.000","","",""\n'
)
NIST_ONE = ("obs_wl_vac(nm)\tunc_obs_wl\tritz_wl_vac(nm)\tAki(10^8 s^-1)\tlog_gf\tEi(eV)\tEk(eV)\tg_i\tg_k\n"
            "651.78770\t0.0002\t651.7877\t0.0001\t\t2.8914\t4.7936\t8\t6\n")
NIST_H_ALPHA = (
    "obs_wl_vac(nm),unc_obs_wl,ritz_wl_vac(nm),unc_ritz_wl,Aki(s^-1),log_gf,Acc,Ei(cm-1),Ek(cm-1),"
    "conf_i,term_i,J_i,conf_k,term_k,J_k,g_i,g_k\n"
    '"","","=""656.45225""","=""0.00001""","5.3877e+07","0.144","AAA","82258.9191","97492.3196",'
    '"2p","2P*","1/2","3d","2D","3/2","2","4"\n'
    '"","","=""656.45841""","=""0.00001""","2.2448e+07","-0.538","AAA","82258.9544","97492.2118",'
    '"2s","2S","1/2","3p","2P*","1/2","2","2"\n'
    '"=""656.460""","=""0.003""","=""656.4632""","=""0.0007""","4.4101e+07","0.710","AAA","82259.111","97492.309",'
    '"2","","","3","","","8","18"\n'
    '"","","=""656.46646""","=""0.00001""","6.4651e+07","0.399","AAA","82259.2850","97492.3558",'
    '"2p","2P*","3/2","3d","2D","5/2","4","6"\n'
)
MOOG_FIXED = (
    "Invented lines, 26.1 is Fe II\n"
    "  4999.503      22.0     0.826     0.306   285.259\n"
    "  5001.863      26.0     3.881    -0.010    -7.550\n"
    "  5018.440      26.1     2.891    -1.350                          25.3\n"
    "  5020.000     106.0     0.500    -2.000               3.465\n"
    "  5031.020   56.1135     1.000    -0.500     2.500\n"
)
MOOG_SPACED = ("Invented lines\n"
               "5001.863 26.0 3.881 -0.010 -7.550\n"
               "5022.000 607.01214 0.800 -1.500 0 7.760\n"
               "5041.612\t20.0\t2.521\t-0.341\n")
TURBOSPECTRUM = (
    "'  26.000            '    1       2\n"
    "'Fe I    '\n"
    "  4800.648  4.120 -1.029  8.000    2.0  1.0E+08 'x' 'x' 0.0 1.0 'Fe I  LS'\n"
    "  4807.708  3.368 -2.150  357.240  7.0  0.00E+00 '3d7.(4F).4p z5G*' '3d7.(4F).5s e5F' 0.0 1.0 'Fe I'\n"
    "'0607.012014         '    1       1\n"
    "'CN                 '\n"
    "  4801.000  0.400 -3.000  0.000   2.0 0.0 'X2' 'B2' 0.0 1.0 'CN'\n"
    "'  26.000            '    2       1\n"
    "'Fe II   '\n"
    "  4808.148  2.891 -2.620 -7.880    4.0  3.02E+08\n"
)
CSV = ("\ufeff# invented lines\n"
       "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select\n"
       "500.1,26.00,-1.5,1000.5,1e8,1e-5,1e-7,1\n"
       "199.95,26.01,-2.5,0,0,,,0\n"
       "656.461,1.00,0.71,82259.158,0,0,0,1\n")
# Codes in tenths (26.1 Fe II), one of them no species as read (6.1), one in hundredths (26.01).
CSV_TENTHS = "wavelength_nm,species,loggf,elo_cm1\n500.1,26.1,-1,0\n500.2,6.1,-1,0\n500.3,26.01,-1,0\n500.4,22.1,-1,0\n"
CSV_OTHER = "Wavelength_A;SPECIES;LogGF;elo_eV\r\n6516.0766;26.01;-3.372;2.8914\r\n6554.2230;22.1;-1.150;1.4432"


def seed_texts(harness, texts):
    for name, text in texts.items():
        data = text.encode("utf-8")
        out(harness, name, data)
        out(harness, name + "_crlf", data.replace(b"\n", b"\r\n"))
        out(harness, name + "_gz", gzip.compress(data, mtime=0))


seed_texts("vald_reader", {
    "stellar_short": VALD_SHORT + vald_closing(True, True),
    "all_long_cut_by_vald": VALD_LONG + vald_closing(False, False),
    "cut_short": VALD_SHORT[:VALD_SHORT.index("'MgH")],
})
seed_texts("nist_reader", {"several_spectra": NIST, "one_spectrum": NIST_ONE, "h_alpha": NIST_H_ALPHA})
seed_texts("moog_reader", {"fixed_columns": MOOG_FIXED, "separated_by_blanks": MOOG_SPACED})
seed_texts("turbospectrum_reader", {"blocks": TURBOSPECTRUM,
                                    "cut_short": TURBOSPECTRUM[:TURBOSPECTRUM.index("'0607")]
                                    + "'  26.000            '    2       3\n'Fe II   '\n"})
seed_texts("csv_line_reader", {"list": CSV, "semicolons": CSV_OTHER})
seed_texts("parallel_csv_reader", {"list": CSV, "semicolons": CSV_OTHER, "tenths": CSV_TENTHS})


# run_directory: the sizes of the header, compact and full files (16 bits each), the three
# files, then the line list.
def run_directory(header, compact, full, lines):
    return struct.pack("<HHH", len(header), len(compact), len(full)) + header + compact + full + lines


def compact_record(ispx, enlo):
    p = bytearray(32)
    struct.pack_into("<if", p, 8, ispx, enlo)
    return framed(bytes(p))


def full_record(ispx, enlo):
    p = bytearray(224)
    struct.pack_into("<i", p, 112, ispx)
    struct.pack_into("<f", p, 172, enlo)
    return framed(bytes(p))


run_lines = b"".join(packed(iwl(401.0 + 0.5 * k)) for k in range(12))
pairs = [(151 + k, 1000.0 * k) for k in range(3)]
compact = b"".join(compact_record(*p) for p in pairs)
full = b"".join(full_record(*p) for p in pairs)
out("run_directory", "clean", run_directory(framed(header_payload(nlines=3, size=2856)), compact, full, run_lines))
out("run_directory", "killed", run_directory(framed(header_payload(nlines=2, size=2856)), compact,
                                             full[:-100], run_lines + b"\x01\x02"))
out("run_directory", "out_of_step", run_directory(framed(header_payload(nlines=3)), compact,
                                                  full_record(999, 5.0) + full[232:], run_lines[::-1]))

# campaign_files: a manifest (with and without its command) and outcomes, done and failed.
manifest = ("linex-util campaign manifest 1\nlist /data/lists/vald 2024.bin\nlist_size 65664\n"
            "list_mtime_ns 1765749672123456789\n{command}runs 2\n# run wlbeg_nm wlend_nm resolution air|vacuum\n"
            "000000 400 401.5 500000 air\n000001 401.5 403 80000 vacuum\n")
out("campaign_files", "manifest", manifest.format(command="").encode())
out("campaign_files", "manifest_command", manifest.format(command="command linex && next-step > 'out'\n").encode())
outcome = ("linex-util campaign outcome 1\nrun 000012\nwindow 500 501\nend {end}\nwall_seconds 0.004211\n"
           "lines 197\nfort.12 7880 bytes crc32 5f0c13a2\nfort.14 45704 bytes crc32 0d8e44f1\n{more}")
out("campaign_files", "outcome_done", outcome.format(end="exit 0", more="").encode())
out("campaign_files", "outcome_failed", outcome.format(end="signal 9", more="error forrtl: severe (24)\n").encode())
out("campaign_files", "outcome_not_run", outcome.format(end="not-run", more="command exit 0\n").encode())

#!/usr/bin/env python3
"""Reference values for the shuffle tests, computed apart from the C++ code.

A plain SipHash written from the algorithm's description, checked against the published
SipHash-2-4 example and against the interpreter's own SipHash-1-3 string hash (when run with
PYTHONHASHSEED=0, whose key is all zero). Prints the tables pasted into selection_test.cpp:

    PYTHONHASHSEED=0 python3 harness/test/shuffle_reference.py
"""
import os
import struct
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v[0] = (v[0] + v[1]) & MASK
    v[1] = rotl(v[1], 13) ^ v[0]
    v[0] = rotl(v[0], 32)
    v[2] = (v[2] + v[3]) & MASK
    v[3] = rotl(v[3], 16) ^ v[2]
    v[0] = (v[0] + v[3]) & MASK
    v[3] = rotl(v[3], 21) ^ v[0]
    v[2] = (v[2] + v[1]) & MASK
    v[1] = rotl(v[1], 17) ^ v[2]
    v[2] = rotl(v[2], 32)


def siphash(data, k0=0, k1=0, c=1, d=3):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    tail_len = len(data) % 8
    words = [int.from_bytes(data[i:i + 8], "little") for i in range(0, len(data) - tail_len, 8)]
    words.append(int.from_bytes(data[len(data) - tail_len:], "little") | ((len(data) & 0xFF) << 56))
    for m in words:
        v[3] ^= m
        for _ in range(c):
            sipround(v)
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(d):
        sipround(v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def u64(x):
    return struct.pack("<Q", x)


def shuffled_order(names, seed):
    data = u64(len(names))
    for name in names:
        data += u64(2) + name.encode() + b"\xff" + u64(0)
    h = siphash(data)
    order = list(range(len(names)))
    state = seed
    for i in range(len(names)):
        state = siphash(u64(state) + u64(h))
        j = i + state % (len(names) - i)
        order[i], order[j] = order[j], order[i]
    return order


SUITE = [
    "fork_invalid_src_id_rejected", "fork_no_context_exits_1", "golden_clear_psyche_none",
    "golden_context_save", "golden_list_empty", "golden_list_psyches_empty",
    "golden_psyche_download_exists", "golden_psyche_download_none", "golden_pulse_wait_too_short",
    "golden_unknown_cmd", "pick_spec_all_online_agents_emits_all_live",
    "pick_spec_one_offline_agent_emits_auto", "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
]

MESSAGES = [b"", b"a", b"abc", bytes(range(7)), bytes(range(8)), bytes(range(15)),
            bytes(range(16)), b"golden_live"]


def self_check():
    # The SipHash paper's example: key 00..0f, message 00..0e.
    k0 = int.from_bytes(bytes(range(8)), "little")
    k1 = int.from_bytes(bytes(range(8, 16)), "little")
    assert siphash(bytes(range(15)), k0, k1, 2, 4) == 0xA129CA6149BE45E5
    if sys.hash_info.algorithm == "siphash13" and os.environ.get("PYTHONHASHSEED") == "0":
        for m in MESSAGES[1:]:  # the interpreter hashes the empty string to 0
            h = hash(m) & MASK
            assert h == siphash(m) or (h == MASK - 1 and siphash(m) == MASK), m
        print("// checked against the interpreter's SipHash-1-3")


def main():
    self_check()
    print("// SipHash-1-3, all-zero key")
    for m in MESSAGES:
        print('{"%s", 0x%016xULL},' % ("".join("\\x%02x" % b for b in m), siphash(m)))
    print("// suite orders")
    for seed in [0, 1, 42, 0xFFFFFFFFFFFFFFFF, 1234567890123456789]:
        print("{0x%xULL, {%s}}," % (seed, ", ".join(map(str, shuffled_order(SUITE, seed)))))
    print("// three names a, b, c")
    for seed in [0, 1, 2, 3, 7]:
        print("{0x%xULL, {%s}}," % (seed, ", ".join(map(str, shuffled_order(["a", "b", "c"], seed)))))
    print("// one name")
    print(shuffled_order(["only"], 99))


if __name__ == "__main__":
    main()

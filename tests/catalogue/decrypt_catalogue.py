#!/usr/bin/env python3
"""Decrypts a keyed catalogue file into a plain SQLite database file, independently of the program.

Usage: decrypt_catalogue.py INPUT OUTPUT   (the passphrase is read from standard input, UTF-8, without
a trailing line break)

Page format (4096-byte pages, 1-based page number N): content, then a 16-byte nonce, then a 16-byte
Poly1305 tag over everything before the tag. Bytes 0-15 of page 1 hold the key-derivation salt.
Database key = PBKDF2-HMAC-SHA-256(passphrase, salt, 12345 iterations, 32 bytes).
C = little-endian nonce[12:16] XOR N; B = ChaCha20 block (database key, nonce[0:12], counter C);
tag key = B[0:32]; content = ChaCha20 (B[32:64], nonce[0:12], counters C + 1, C + 2, ... mod 2^32).
Exit status 0 on success, 1 when a page fails its tag (wrong passphrase or damaged file).
"""
import hmac
import sys

from cryptography.hazmat.primitives import hashes, poly1305
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

PAGE_SIZE = 4096
RESERVED = 32
HEADER = b"SQLite format 3\0"
LOCK_BYTE_OFFSET = 1 << 30


def keystream(key, nonce12, counter, length):
    """ChaCha20 keystream from block `counter` on, with the 32-bit counter wrapping to 0."""
    out = b""
    while len(out) < length:
        blocks_to_wrap = (1 << 32) - counter
        take = min(length - len(out), blocks_to_wrap * 64)
        cipher = Cipher(algorithms.ChaCha20(key, counter.to_bytes(4, "little") + nonce12), mode=None)
        out += cipher.encryptor().update(b"\0" * take)
        counter = (counter + (take + 63) // 64) & 0xFFFFFFFF
    return out


def decrypt_page(db_key, page, number):
    nonce = page[PAGE_SIZE - RESERVED:PAGE_SIZE - 16]
    tag = page[PAGE_SIZE - 16:]
    base = int.from_bytes(nonce[12:16], "little") ^ number
    block = keystream(db_key, nonce[:12], base, 64)
    expected = poly1305.Poly1305.generate_tag(block[:32], page[:PAGE_SIZE - 16])
    if not hmac.compare_digest(expected, tag):
        raise ValueError(f"page {number} fails its tag")
    stream = keystream(block[32:], nonce[:12], (base + 1) & 0xFFFFFFFF, PAGE_SIZE - RESERVED)
    size = PAGE_SIZE - RESERVED
    content = (int.from_bytes(page[:size], "big") ^ int.from_bytes(stream, "big")).to_bytes(size, "big")
    if number == 1:
        content = HEADER + content[16:]
    return content + bytes(RESERVED)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    passphrase = sys.stdin.buffer.read()
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    if len(data) == 0 or len(data) % PAGE_SIZE != 0:
        sys.stderr.write("not a whole number of pages\n")
        return 1
    salt = data[:16]
    db_key = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=12345).derive(passphrase)
    pages = []
    try:
        for i in range(len(data) // PAGE_SIZE):
            if i * PAGE_SIZE == LOCK_BYTE_OFFSET:
                pages.append(bytes(PAGE_SIZE))  # the page SQLite never writes
                continue
            pages.append(decrypt_page(db_key, data[i * PAGE_SIZE:(i + 1) * PAGE_SIZE], i + 1))
    except ValueError as error:
        sys.stderr.write(f"{error}\n")
        return 1
    with open(sys.argv[2], "wb") as f:
        f.write(b"".join(pages))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The machine's deflate limit for convert-bench.sh: zlib on THREADS threads at
once over FILE in 2 MiB pieces (the size of a 16-bit chunk), as the converter's
workers run it. Prints the seconds the compression took (the file is read into
memory first and not timed).
usage: zlib-limit.py FILE THREADS [LEVEL]"""
import sys
import time
import zlib
from concurrent.futures import ThreadPoolExecutor

PIECE = 2 << 20


def main():
    path, threads = sys.argv[1], int(sys.argv[2])
    level = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    with open(path, "rb") as source:
        data = memoryview(source.read())
    pieces = [data[i:i + PIECE] for i in range(0, len(data), PIECE)]
    # zlib lets go of the interpreter lock while it compresses, so the
    # threads deflate in parallel.
    with ThreadPoolExecutor(threads) as pool:
        start = time.perf_counter()
        stored = sum(pool.map(lambda piece: len(zlib.compress(piece, level)), pieces))
        seconds = time.perf_counter() - start
    print(f"{seconds:.3f} {stored}")


if __name__ == "__main__":
    main()

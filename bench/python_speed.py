#!/usr/bin/python3
"""The Python package against korvale-replay on the same recording.

Makes a recording of N frames (4800 by default) with korvale-sim, then runs, in turn
and R times each, `korvale-replay --temps DIR FILE` and a Python program that iterates
the same file with korvale.open into one NumPy array (N, 24, 32); prints the median
wall times and their ratio. Run from a Release build:

    /usr/bin/python3 bench/python_speed.py build [--frames 4800] [--repeat 5]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ITERATE = """
import sys
import numpy as np
import korvale
frames = korvale.open(sys.argv[1])
temps = np.empty((int(sys.argv[2]), 24, 32), np.float32)
n = 0
for f in frames:
    temps[n] = f.temperatures
    n += 1
print(n)
"""


def timed(command, env=None):
    started = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed: {done.stderr}")
    return elapsed, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="the build folder (Release)")
    parser.add_argument("--frames", type=int, default=4800)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    sim = os.path.join(args.build, "bin", "korvale-sim")
    replay = os.path.join(args.build, "bin", "korvale-replay")
    env = dict(os.environ, PYTHONPATH=os.path.join(args.build, "python"))
    with tempfile.TemporaryDirectory() as work:
        recording = os.path.join(work, "bench.kvc")
        subprocess.run([sim, "--record", recording, "--frames", str(args.frames)], check=True,
                       stdout=subprocess.DEVNULL)
        replay_times, python_times = [], []
        for _ in range(args.repeat):
            folder = os.path.join(work, "temps")
            shutil.rmtree(folder, ignore_errors=True)
            t, out = timed([replay, "--temps", folder, recording])
            replay_times.append(t)
            replay_frames = len(out.splitlines())
            t, out = timed([sys.executable, "-c", ITERATE, recording, str(args.frames)], env=env)
            python_times.append(t)
            python_frames = int(out)
        if python_frames != replay_frames:
            sys.exit(f"frames differ: korvale-replay {replay_frames}, Python {python_frames}")
    r, p = statistics.median(replay_times), statistics.median(python_times)
    print(f"{args.frames} frames ({replay_frames} with a picture), {args.repeat} runs each, medians:")
    print(f"  korvale-replay --temps   {r:.3f} s")
    print(f"  korvale.open into NumPy  {p:.3f} s")
    print(f"  ratio                    {p / r:.2f}  (at most 1.20 required)")
    return 0 if p <= 1.2 * r else 1


if __name__ == "__main__":
    sys.exit(main())

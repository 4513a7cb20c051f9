#!/usr/bin/env python3
"""Downloads the same 1 GiB file from the same loopback server with net-get and
with curl, alternating, and prints each run's throughput, the ratio of the
medians (net-get / curl) and net-get's peak resident memory. With --windows,
the Windows build's net-get.exe runs in each round too, under Wine (in the
Wine prefix of build-windows/), and its figures are printed beside the
others (a figure, not a goal).

  download_bench.py NET_GET [--size-mib N] [--rounds N] [--windows NET_GET_EXE]

Run by hand (it is no test): it writes the file and two downloads to a
temporary directory and removes them afterwards.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tests", "http", "scripted_server.py")


def run(argv):
    """Runs argv; returns (seconds, peak resident KiB, exit code, output).

    The peak is the program's own high-water mark (VmHWM), sampled while it
    runs: the resource usage of a child started from here would also count
    this interpreter's memory from before the exec."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    peak = 0
    status_path = "/proc/%d/status" % proc.pid
    while proc.poll() is None:
        try:
            with open(status_path) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.005)
    seconds = time.monotonic() - start
    output = proc.stdout.read().decode(errors="replace")
    proc.stdout.close()
    return seconds, peak, proc.returncode, output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("net_get")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--windows", help="the Windows build's net-get.exe, run under Wine")
    args = parser.parse_args()
    programs = ("net-get", "curl")
    if args.windows:
        programs = ("net-get", "net-get.exe", "curl")
        prefix = os.path.join(os.path.dirname(os.path.abspath(args.windows)), "..", "wine-prefix")
        os.environ.setdefault("WINEPREFIX", os.path.abspath(prefix))
        os.environ.setdefault("WINEARCH", "win32")
        os.environ.setdefault("WINEDEBUG", "-all")
        os.environ.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    size = args.size_mib * 1024 * 1024

    work = tempfile.mkdtemp(prefix="vestaro-http-bench-")
    server = None
    try:
        source = os.path.join(work, "package.bin")
        block = bytes(range(256)) * 4096
        with open(source, "wb") as f:
            for _ in range(size // len(block)):
                f.write(block)
        route = "/vestaro/checkupdatefile.php?id=1&key=2&module=bench"
        head = "HTTP/1.1 202 Accepted\r\nContent-Length: %d\r\n\r\n" % size
        script = os.path.join(work, "script.json")
        with open(script, "w") as f:
            f.write('{"%s": [["send", %s], ["file", "%s"]]}' % (route, repr(head).replace("'", '"'), source))
        port_file = os.path.join(work, "port")
        server = subprocess.Popen([sys.executable, SERVER, "--script", script, "--port-file", port_file,
                                   "--lifetime", "1800"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(1000):
            if os.path.exists(port_file):
                break
            time.sleep(0.01)
        with open(port_file) as f:
            url = "http://127.0.0.1:%s%s" % (f.read().strip(), route)

        ours, theirs, windows, peak = [], [], [], 0
        for round_no in range(1, args.rounds + 1):
            for name in programs:
                target = os.path.join(work, name + ".out")
                if name == "net-get":
                    argv = [args.net_get, url, target]
                elif name == "net-get.exe":
                    argv = ["wine", args.windows, url, "Z:" + target.replace("/", "\\")]
                else:
                    argv = ["curl", "-s", "-o", target, url]
                seconds, rss, code, output = run(argv)
                got = os.path.getsize(target) if os.path.exists(target) else -1
                if code != 0 or got != size:
                    sys.exit("%s failed (exit %d, %d bytes): %s" % (name, code, got, output.strip()))
                mib_s = size / seconds / (1024 * 1024)
                print("round %d  %-7s  %7.1f MiB/s  %6.2f s  peak RSS %6.1f MiB" % (round_no, name, mib_s, seconds, rss / 1024))
                {"net-get": ours, "net-get.exe": windows, "curl": theirs}[name].append(mib_s)
                if name == "net-get":
                    peak = max(peak, rss)
                os.remove(target)
        ratio = statistics.median(ours) / statistics.median(theirs)
        print("median net-get %.1f MiB/s, curl %.1f MiB/s" % (statistics.median(ours), statistics.median(theirs)))
        if windows:
            print("median net-get.exe under Wine %.1f MiB/s (Linux net-get %.1f MiB/s)"
                  % (statistics.median(windows), statistics.median(ours)))
        print("ratio (net-get / curl): %.2f   goal >= 0.90  %s" % (ratio, "met" if ratio >= 0.9 else "NOT met"))
        print("net-get peak RSS: %.1f MiB   goal < 64 MiB  %s" % (peak / 1024, "met" if peak < 64 * 1024 else "NOT met"))
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Holds connections on servers as a crowd of strangers on the LAN would, from many loopback
addresses: idle finished TLS connections, TCP connections whose TLS handshake never goes past its
first bytes, and JSON bodies dripped one byte a second without a client certificate. Each connection
the server closes is opened again a second later. Runs until SIGTERM; prints one line on SIGUSR1
and at the end:
  held idle=N handshakes=N drips=N opened=N closed-by-server=N not-opened=N
Usage: hostile_lan.py --port P [--port P ...] [--addresses 30] [--idle 300] [--handshakes 100]
                      [--drips 128] [--first 127.0.0.10]
"""
import argparse
import asyncio
import ipaddress
import signal
import ssl
import sys

HEAD = b"POST /tolmek/ostel/hello HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" \
       b"Content-Length: 60000\r\n\r\n{"
# The first bytes of a TLS ClientHello record: the server waits for the rest.
HELLO_START = b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"

stats = {"idle": 0, "handshakes": 0, "drips": 0, "opened": 0, "closed": 0, "refused": 0}


def tls_context():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


async def hold(kind, port, source, ctx):
    while True:
        writer = None
        try:
            if kind == "handshakes":
                reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
                writer.write(HELLO_START)
            else:
                reader, writer = await asyncio.wait_for(
                    asyncio.open_connection("127.0.0.1", port, ssl=ctx, local_addr=(source, 0)), 15)
            stats["opened"] += 1
            stats[kind] += 1
            try:
                if kind == "drips":
                    writer.write(HEAD)
                    while not reader.at_eof():
                        await writer.drain()
                        try:
                            await asyncio.wait_for(reader.read(4096), 1.0)
                        except asyncio.TimeoutError:
                            writer.write(b"x")
                else:
                    while await reader.read(4096):
                        pass
            finally:
                stats[kind] -= 1
                stats["closed"] += 1
        except (OSError, asyncio.TimeoutError, ssl.SSLError, ConnectionError) as e:
            stats["refused"] += 1
            if stats["refused"] <= 5:
                print("not opened: %s %r" % (kind, e), file=sys.stderr, flush=True)
        finally:
            if writer is not None:
                writer.close()
        await asyncio.sleep(1.0)


def report():
    print("held idle=%(idle)d handshakes=%(handshakes)d drips=%(drips)d opened=%(opened)d "
          "closed-by-server=%(closed)d not-opened=%(refused)d" % stats, flush=True)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, action="append", required=True)
    parser.add_argument("--addresses", type=int, default=30)
    parser.add_argument("--first", default="127.0.0.10")
    parser.add_argument("--idle", type=int, default=300)
    parser.add_argument("--handshakes", type=int, default=100)
    parser.add_argument("--drips", type=int, default=128)
    args = parser.parse_args()
    first = ipaddress.IPv4Address(args.first)
    sources = [str(first + i) for i in range(args.addresses)]
    ctx = tls_context()
    tasks = []
    for port in args.port:
        for kind in ("idle", "handshakes", "drips"):
            for i in range(getattr(args, kind)):
                tasks.append(asyncio.ensure_future(hold(kind, port, sources[i % len(sources)], ctx)))
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGUSR1, report)
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    await stop.wait()
    report()
    for task in tasks:
        task.cancel()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)

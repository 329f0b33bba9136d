#!/usr/bin/env python3
"""What a user might write instead of cronometro: a stopwatch in Python. Same prompts and report,
so that the benchmarks drive it as they drive the program."""
import os
import sys
import termios
import time
import tty


def key():
    fd = sys.stdin.fileno()
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        os.read(fd, 1)
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)


def say(text):
    sys.stdout.write(text + "\r\n")
    sys.stdout.flush()


say("Premi per la prima volta un pulsante...")
key()
start = time.monotonic()
say("Premi per la seconda volta un pulsante...")
key()
elapsed = time.monotonic() - start
say("")
say("Il tempo trascorso tra la pressione dei due pulsanti e' %g secondi." % elapsed)
key()

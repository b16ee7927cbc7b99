#!/usr/bin/env python3
"""Zabolin's synthesiser and sequencer: one JSON description -> one sound file.

Usage:
    python3 tools/synth.py IN.json OUT.ogg     render and encode (OGG Vorbis via sox)
    python3 tools/synth.py IN.json OUT.wav     render to a 16-bit WAV (for listening/debugging)
    python3 tools/synth.py --measure F...      print length, peak (dBFS), integrated loudness
                                               and loudest 400 ms (LUFS) of any sound files

Only the Python standard library and the `sox` program are used. Output is 44.1 kHz stereo.
Rendering is deterministic: noise comes from a seeded generator, nothing reads the clock, and sox
is run with -R (repeatable), so the same description always gives the same bytes.

JSON description
================
Top level (all keys optional unless noted):

    "kind":      "music" | "effect" (default). Music is brought to an integrated loudness of
                 -16 LUFS (ITU-R BS.1770: K-weighted, gated; sox does the filtering) with peaks
                 at most -3 dBFS; when -16 LUFS would push the peaks higher, the few highest
                 are bent by a soft limiter (never more than 6 dB). Effects are peak-normalised
                 to -1 dBFS. Peaks are checked on the decoded OGG and the gain corrected, since
                 the codec moves them a little.
    "tempo":     beats per minute (default 120; effects often use 60 so that 1 beat = 1 second)
    "beats_per_bar": 4
    "bars":      loop length in bars (music). The file is exactly bars * beats_per_bar beats long.
    "loop":      true for music: everything that rings past the end (note releases, echoes) is
                 wrapped round to the start, events placed outside [0, length) wrap too, so the
                 file repeats without a seam.
    "length":    length in seconds (effects; default: until the last sound has died away).
    "transpose": semitones added to every pitched note (not to drums).
    "swing":     0.5 = straight; 0.6 .. 0.67 delays every off-beat eighth note (a shuffle).
    "seed":      integer seed of the noise generator (default 1).
    "instruments": {name: instrument}
    "patterns":    {name: pattern}
    "tracks":      [track, ...]
    "master":      {"gain_db": 0, "echo": echo, "peak_db": .., "lufs": .., "quality": 5}
                   (peak_db/lufs override the kind's targets; lufs null = peak-normalise only)

Pitches: note names "C4" (= MIDI 60, middle C), "F#5", "Bb3", or MIDI numbers (floats allowed).

Instrument:
    {"layers": [layer, ...],          or the keys of one layer written directly in the instrument
     "drum": "kick"|"snare"|"hat"|"openhat"|"clap"|"shaker"|"tom"|"wood",
                                      a built-in drum voice instead of layers; "tune"
                                      (semitones) and "decay" (time factor) adjust it; drums
                                      are never transposed (only "tom" follows the note)
     "gain_db": 0, "pan": -1..1, "gate": 0.92 (fraction of a note's length that it is held),
     "note": default pitch for events that carry none (grids),
     "echo": echo}                    instruments with equal echo settings share one echo bus

Layer (one voice; the layers of an instrument are summed):
    "osc":     [{"wave": "sine"|"triangle"|"square"|"saw"|"pulse"|"noise"|"fm",
                 "gain": 1, "semi": 0, "octave": 0, "detune": cents, "fixed": Hz (ignore the
                 note's pitch), "duty": 0.5 (pulse), "tone": h (gentle 12 dB/octave low-pass
                 from harmonic h on; band-limited waves only), "ratio": 2 and "index": 1.5 (fm:
                 modulator frequency ratio and index in radians), "index_decay": seconds
                 (fm index falls exponentially with this time constant)}]
               wave tables are band-limited to the note's pitch (no aliasing).
    "env":     {"a": attack, "d": decay, "s": sustain level, "r": release, "curve": "exp"|"lin"}
               (seconds; the note is held for its gated length, then released), or a list of
               [seconds, level] points for a one-shot whose length ignores the note's length.
    "pitch":   [[seconds, semitones], ...] pitch offset envelope (sweeps, drops, blips)
    "vibrato": {"rate": Hz, "depth": cents, "delay": s, "fade": s}
    "filter":  {"type": "lowpass"|"highpass"|"bandpass", "cutoff": Hz or [[s, Hz], ...],
                "q": 0.707, "keytrack": false (true: cutoff is relative to C4 and follows the
                note)}, or a list of such filters applied in series (state-variable filter).
    "formants": [{"freq": Hz or [[s, Hz], ...], "q": 6, "gain": 1}, ...] parallel band-passes
               that replace the raw source (vowel-like sounds).
    "gain": linear or "gain_db", "pan": -1..1 (added to the instrument's pan).

Waves "square"/"saw"/"triangle"/"pulse" are band-limited tables; "fm" is a sine carrier
phase-modulated by a sine ("ratio" x the carrier's frequency), bells and electric pianos;
"noise" is white noise from the seeded buffer (an osc may add its own "seed").

Echo: {"time": seconds or "beats": n, "feedback": 0.35, "mix": 0.3, "spread": 1.0}
      (spread > 1 makes the right channel's echoes come (spread - 1) * time later: wider sound).

Pattern (a phrase; its length is the sum of its steps or its explicit "length" in beats):
    {"seq": "C5/1 E5/.5 G5 r/.5 C4+E4+G4/2*0.7 | ..."}
        tokens: PITCHES[/BEATS][*VELOCITY]; PITCHES is "r" (rest) or notes joined by "+"
        (a chord); BEATS defaults to the previous token's; "|" is ignored (bar lines).
    {"grid": "X.x.o.x.", "step": 0.25, "note": "C2"}
        one character per step: X = 1.0, x = 0.8, o = 0.5, "." or "-" = rest;
        spaces and "|" are ignored.
    {"notes": [[beat, pitch or [pitches], beats, velocity], ...], "length": beats}
    A pattern may also carry "transpose" and "velocity" (factor).

Track:
    {"instrument": name,
     "play": ["A", "A", "B:5", "A:-2"]   patterns in order; ":n" transposes by n semitones
        -- or an inline pattern: "seq"/"grid"/"notes" directly in the track --
     "at": start beat (default 0), "repeat": n (play the list n times),
     "transpose": 0, "velocity": 1.0, "pan": overrides the instrument's pan,
     "swing": overrides the song's swing}
"""

import array
import itertools
import json
import math
import operator
import os
import random
import re
import subprocess
import sys
import wave

SR = 44100
TAB_BITS = 12
TAB_N = 1 << TAB_BITS
TAB_MASK = TAB_N - 1
NOISE_N = 1 << 16
NOISE_MASK = NOISE_N - 1
TWO_PI = 2.0 * math.pi

_SINE = [math.sin(TWO_PI * i / TAB_N) for i in range(TAB_N)]

# ---------------------------------------------------------------------------------------------
# Pitches
# ---------------------------------------------------------------------------------------------

_NOTE_RE = re.compile(r'^([A-Ga-g])([#b]*)(-?\d+)$')
_SEMI = {'c': 0, 'd': 2, 'e': 4, 'f': 5, 'g': 7, 'a': 9, 'b': 11}


def parse_pitch(p):
    """A note name ("C4", "F#5", "Bb3") or a MIDI number -> MIDI number (float)."""
    if isinstance(p, (int, float)):
        return float(p)
    m = _NOTE_RE.match(str(p).strip())
    if not m:
        raise ValueError('bad pitch %r' % (p,))
    letter, acc, octave = m.groups()
    semi = _SEMI[letter.lower()] + acc.count('#') - acc.count('b')
    return float(12 * (int(octave) + 1) + semi)


def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69.0) / 12.0)


def db_lin(db):
    return 10.0 ** (db / 20.0)


# ---------------------------------------------------------------------------------------------
# Wave tables and noise
# ---------------------------------------------------------------------------------------------

_HARM_STEPS = [1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64, 80, 96]
_table_cache = {}


def _harmonics(wave_name, duty):
    """(harmonic number, sine amplitude, cosine amplitude) generator factory for a wave."""
    def amps(k):
        if wave_name == 'saw':
            return (2.0 / (math.pi * k)) * (1 if k % 2 else -1), 0.0
        if wave_name == 'square':
            return ((4.0 / (math.pi * k)) if k % 2 else 0.0), 0.0
        if wave_name == 'triangle':
            if k % 2 == 0:
                return 0.0, 0.0
            return (8.0 / (math.pi * math.pi * k * k)) * (1 if k % 4 == 1 else -1), 0.0
        if wave_name == 'pulse':
            # pulse of width `duty`: sum of (2/(pi k)) sin(pi k d) cos(2 pi k (x - d/2))
            c = 2.0 / (math.pi * k) * math.sin(math.pi * k * duty)
            ph = -math.pi * k * duty
            return c * -math.sin(ph), c * math.cos(ph)
        raise ValueError('unknown wave %r' % wave_name)
    return amps


def wave_table(wave_name, max_hz, duty=0.5, tone=None):
    """A band-limited single-cycle table (peak 1) for notes up to max_hz."""
    if wave_name == 'sine':
        return _SINE
    limit = max(1, int(0.45 * SR / max(max_hz, 1.0)))
    if tone:
        limit = min(limit, int(16 * float(tone)))   # higher harmonics are inaudibly quiet
    nh = 1
    for h in _HARM_STEPS:
        if h <= limit:
            nh = h
    key = (wave_name, nh, round(duty, 3), tone)
    tab = _table_cache.get(key)
    if tab is not None:
        return tab
    amps = _harmonics(wave_name, duty)
    acc = [0.0] * TAB_N
    quarter = TAB_N // 4
    for k in range(1, nh + 1):
        s, c = amps(k)
        if tone:
            roll = 1.0 / (1.0 + (k / float(tone)) ** 2)
            s *= roll
            c *= roll
        # fade the top harmonics a little to soften the band-limit edge
        if nh > 4 and k > 0.75 * nh:
            w = 0.5 + 0.5 * math.cos(math.pi * (k - 0.75 * nh) / (0.25 * nh + 1))
            s *= w
            c *= w
        if s:
            acc = list(map(operator.add, acc, [s * _SINE[j & TAB_MASK] for j in range(0, k * TAB_N, k)]))
        if c:
            acc = list(map(operator.add, acc, [c * _SINE[(j + quarter) & TAB_MASK]
                                                for j in range(0, k * TAB_N, k)]))
    mean = sum(acc) / TAB_N
    acc = [x - mean for x in acc]
    peak = max(max(acc), -min(acc)) or 1.0
    tab = [x / peak for x in acc]
    _table_cache[key] = tab
    return tab


_noise_cache = {}


def noise_buffer(seed):
    buf = _noise_cache.get(seed)
    if buf is None:
        rng = random.Random(seed)
        buf = [rng.random() * 2.0 - 1.0 for _ in range(NOISE_N)]
        _noise_cache[seed] = buf
    return buf


# ---------------------------------------------------------------------------------------------
# Envelopes
# ---------------------------------------------------------------------------------------------

def points_curve(points, n):
    """Linear interpolation of [[seconds, value], ...] over n samples (held after the end)."""
    pts = [(float(t) * SR, float(v)) for t, v in points]
    if pts[0][0] > 0:
        pts.insert(0, (0.0, pts[0][1]))
    out = []
    for (t0, v0), (t1, v1) in zip(pts, pts[1:]):
        i0 = len(out)
        i1 = min(n, int(math.ceil(t1)))
        if i1 > i0:
            slope = (v1 - v0) / max(1e-9, t1 - t0)
            out.extend([v0 + slope * (i - t0) for i in range(i0, i1)])
        if len(out) >= n:
            break
    if len(out) < n:
        out.extend([pts[-1][1]] * (n - len(out)))
    return out[:n]


_E5 = math.exp(-5.0)


def _exp_seg(start, end, cnt, take=None):
    """Exponential-looking segment that lands exactly on `end` after cnt samples (the first
    `take` samples of it)."""
    take = cnt if take is None else min(cnt, take)
    if take <= 0:
        return []
    ratio = math.exp(-5.0 / cnt)
    span = (start - end) / (1.0 - _E5)
    base = end - span * _E5
    return [base + span * v for v in itertools.accumulate(itertools.repeat(ratio, take - 1),
                                                           operator.mul, initial=1.0)]


def adsr(env, hold, n_total, gain=1.0):
    a = max(0.0015, float(env.get('a', 0.005)))
    d = float(env.get('d', 0.1))
    s = float(env.get('s', 0.7)) * gain
    r = max(0.004, float(env.get('r', 0.1)))
    exp_curve = env.get('curve', 'exp') == 'exp'
    na = int(a * SR)
    nd = max(1, int(d * SR))
    nh = max(1, int(hold * SR))
    nr = n_total - nh
    out = [gain * i / na for i in range(min(na, nh))]
    left = nh - len(out)
    if left > 0:
        out.extend(_exp_seg(gain, s, nd, left) if exp_curve else
                   [gain + (s - gain) * i / nd for i in range(min(nd, left))])
        left = nh - len(out)
        if left > 0:
            out.extend([s] * left)
    level = out[-1] if out else 0.0
    if nr > 0:
        out.extend(_exp_seg(level, 0.0, nr) if exp_curve else
                   [level * (1.0 - i / nr) for i in range(nr)])
    return out[:n_total]


def env_length(layer, hold):
    env = layer.get('env', {})
    if isinstance(env, list):
        return float(env[-1][0])
    end = hold + max(0.004, float(env.get('r', 0.1)))
    if float(env.get('s', 0.7)) == 0.0:
        # the decay has reached silence by a + d: nothing after that is worth rendering
        silent = max(0.0015, float(env.get('a', 0.005))) + float(env.get('d', 0.1))
        if hold >= silent:
            end = silent
    return end


# ---------------------------------------------------------------------------------------------
# Filters (topology-preserving state-variable filter; cutoff may move)
# ---------------------------------------------------------------------------------------------

def svf(x, ftype, cutoff_curve, q):
    """State-variable filter (trapezoidal, stable for any cutoff); the cutoff may change every
    32 samples. ftype: "lowpass", "highpass" or "bandpass" (unity gain at the centre)."""
    if ftype not in ('lowpass', 'highpass', 'bandpass'):
        raise ValueError('unknown filter type %r' % ftype)
    k = 1.0 / max(0.05, q)
    ic1 = ic2 = 0.0
    n = len(x)
    out = [0.0] * n
    block = 32
    nyq = 0.49 * SR
    low = ftype == 'lowpass'
    band = ftype == 'bandpass'
    for b0 in range(0, n, block):
        fc = min(nyq, max(10.0, cutoff_curve[b0]))
        g = math.tan(math.pi * fc / SR)
        a1 = 1.0 / (1.0 + g * (g + k))
        a2 = g * a1
        a3 = g * a2
        b1 = min(b0 + block, n)
        if low:
            for i in range(b0, b1):
                v3 = x[i] - ic2
                v1 = a1 * ic1 + a2 * v3
                v2 = ic2 + a2 * ic1 + a3 * v3
                ic1 = 2.0 * v1 - ic1
                ic2 = 2.0 * v2 - ic2
                out[i] = v2
        elif band:
            for i in range(b0, b1):
                v3 = x[i] - ic2
                v1 = a1 * ic1 + a2 * v3
                v2 = ic2 + a2 * ic1 + a3 * v3
                ic1 = 2.0 * v1 - ic1
                ic2 = 2.0 * v2 - ic2
                out[i] = k * v1
        else:
            for i in range(b0, b1):
                xi = x[i]
                v3 = xi - ic2
                v1 = a1 * ic1 + a2 * v3
                v2 = ic2 + a2 * ic1 + a3 * v3
                ic1 = 2.0 * v1 - ic1
                ic2 = 2.0 * v2 - ic2
                out[i] = xi - k * v1 - v2
    return out


def value_curve(conf, n, scale=1.0):
    if isinstance(conf, list):
        return [v * scale for v in points_curve(conf, n)]
    return [float(conf) * scale] * n


# ---------------------------------------------------------------------------------------------
# Notes
# ---------------------------------------------------------------------------------------------

DRUMS = {
    'kick': [
        {'osc': [{'wave': 'sine', 'fixed': 48.0}],
         'pitch': [[0, 30], [0.01, 16], [0.04, 5], [0.12, 0]],
         'env': [[0, 0], [0.002, 1], [0.06, 0.75], [0.2, 0.3], [0.38, 0]]},
        {'osc': [{'wave': 'noise'}], 'filter': {'type': 'lowpass', 'cutoff': 3500},
         'env': [[0, 0], [0.0007, 1], [0.008, 0]], 'gain': 0.45},
    ],
    'snare': [
        {'osc': [{'wave': 'triangle', 'fixed': 190.0}], 'pitch': [[0, 6], [0.025, 0]],
         'env': [[0, 0], [0.001, 1], [0.05, 0.3], [0.11, 0]], 'gain': 0.6},
        {'osc': [{'wave': 'noise', 'seed': 7}],
         'filter': [{'type': 'bandpass', 'cutoff': 3200, 'q': 0.6},
                    {'type': 'highpass', 'cutoff': 700}],
         'env': [[0, 0], [0.001, 1], [0.04, 0.45], [0.2, 0]], 'gain': 0.9},
    ],
    'hat': [
        {'osc': [{'wave': 'noise', 'seed': 3}],
         'filter': [{'type': 'highpass', 'cutoff': 7500, 'q': 0.8},
                    {'type': 'lowpass', 'cutoff': 14000}],
         'env': [[0, 0], [0.0008, 1], [0.012, 0.35], [0.05, 0]]},
    ],
    'openhat': [
        {'osc': [{'wave': 'noise', 'seed': 5}],
         'filter': [{'type': 'highpass', 'cutoff': 6500, 'q': 0.8},
                    {'type': 'lowpass', 'cutoff': 13000}],
         'env': [[0, 0], [0.001, 1], [0.05, 0.5], [0.28, 0]]},
    ],
    'clap': [
        {'osc': [{'wave': 'noise', 'seed': 11}],
         'filter': [{'type': 'bandpass', 'cutoff': 1300, 'q': 1.1}, {'type': 'highpass', 'cutoff': 500}],
         'env': [[0, 0], [0.001, 1], [0.007, 0.2], [0.010, 0.9], [0.017, 0.2], [0.020, 0.8],
                 [0.03, 0.45], [0.16, 0]]},
    ],
    'shaker': [
        {'osc': [{'wave': 'noise', 'seed': 13}],
         'filter': [{'type': 'bandpass', 'cutoff': 6500, 'q': 1.2}],
         'env': [[0, 0], [0.012, 0.8], [0.025, 0.35], [0.07, 0]]},
    ],
    'tom': [
        {'osc': [{'wave': 'sine'}, {'wave': 'triangle', 'gain': 0.25}],
         'pitch': [[0, 7], [0.08, 0]],
         'env': [[0, 0], [0.002, 1], [0.1, 0.45], [0.3, 0]]},
    ],
    'wood': [
        {'osc': [{'wave': 'sine', 'fixed': 1250.0}, {'wave': 'triangle', 'fixed': 2600.0, 'gain': 0.3}],
         'env': [[0, 0], [0.0008, 1], [0.012, 0.4], [0.05, 0]]},
    ],
}


def instrument_layers(inst):
    if 'drum' in inst:
        tune = float(inst.get('tune', 0.0))
        dec = float(inst.get('decay', 1.0))
        layers = []
        if inst['drum'] not in DRUMS:
            raise ValueError('unknown drum %r' % inst['drum'])
        for lay in DRUMS[inst['drum']]:
            lay = json.loads(json.dumps(lay))
            env = lay['env']
            if len(env) > 2:
                # stretch everything after the attack
                lay['env'] = [[t if i < 2 else env[1][0] + (t - env[1][0]) * dec, v]
                              for i, (t, v) in enumerate(env)]
            for o in lay['osc']:
                if 'fixed' in o:
                    o['fixed'] *= 2.0 ** (tune / 12.0)
            filters = lay.get('filter')
            if filters:
                for f in (filters if isinstance(filters, list) else [filters]):
                    f['cutoff'] = f['cutoff'] * 2.0 ** (tune / 12.0)
            layers.append(lay)
        return layers
    if 'layers' in inst:
        return inst['layers']
    # a single layer written in the instrument: its gain and pan are the instrument's
    return [{k: v for k, v in inst.items() if k not in ('gain', 'gain_db', 'pan')}]


def _period(inc):
    """(cycles, samples): a whole number of cycles that spans a whole number of samples within
    0.5 cent, so a steady tone can be built by repeating one block; None if there is none."""
    cyc = TAB_N / inc
    for k in range(1, 257):
        length = int(round(k * cyc))
        if length >= 1 and abs(length - k * cyc) < 2.9e-4 * k * cyc:
            return k, length
    return None


def steady_tone(tab, inc, ph0, n):
    """n samples of a constant-pitch table oscillator (fixed-point phase; long tones are built
    by repeating an exactly periodic block, which is much faster)."""
    M = TAB_MASK
    per = _period(inc) if inc > 0 else None
    p0 = int(ph0 * 65536)
    if per is not None and n > 3 * per[1]:
        k, length = per
        incf = int(round(k * TAB_N * 65536 / length))
        block = [tab[(j >> 16) & M] for j in range(p0, p0 + length * incf, incf)]
        reps = n // length + 1
        return (block * reps)[:n]
    incf = int(round(inc * 65536))
    if incf <= 0:
        return [tab[int(ph0) & M]] * n
    return [tab[(j >> 16) & M] for j in range(p0, p0 + n * incf, incf)]


def render_layer(layer, midi, hold, seed, gain=1.0):
    """One layer of one note, times gain: a mono list of floats."""
    dur = env_length(layer, hold)
    n = max(1, int(dur * SR))
    env_def = layer.get('env', {})
    if isinstance(env_def, list):
        amp = points_curve([[t, v * gain] for t, v in env_def], n)
    else:
        amp = adsr(env_def, hold, n, gain)

    # pitch factor per sample (None = constant)
    mult = None
    if 'pitch' in layer:
        semis = points_curve(layer['pitch'], n)
        mult = [2.0 ** (s / 12.0) for s in semis]
    vib = layer.get('vibrato')
    if vib:
        rate = float(vib.get('rate', 5.0))
        depth = float(vib.get('depth', 15.0)) / 1200.0
        delay = float(vib.get('delay', 0.0))
        fade = max(1e-3, float(vib.get('fade', 0.1)))
        nd = min(n, int(delay * SR))
        nf = min(n - nd, int(fade * SR))
        # 2 ** x ~ 1 + x ln 2 for these tiny depths (error < 0.2 cent)
        k = depth * math.log(2.0)
        incf = max(1, int(round(rate * TAB_N / SR * 65536)))
        S, M = _SINE, TAB_MASK
        vm = [1.0] * nd
        vm += [1.0 + k * (i / nf) * S[(j >> 16) & M] for i, j in zip(range(nf), range(0, nf * incf, incf))]
        vm += [1.0 + k * S[(j >> 16) & M] for j in range(nf * incf, (n - nd) * incf, incf)]
        mult = vm if mult is None else list(map(operator.mul, mult, vm))
    max_mult = max(mult) if mult is not None else 1.0

    src = [0.0] * n
    for oi, osc in enumerate(layer.get('osc', [{'wave': 'sine'}])):
        wname = osc.get('wave', 'sine')
        og = float(osc.get('gain', 1.0))
        if wname == 'noise':
            nb = noise_buffer(seed + int(osc.get('seed', 0)))
            sig = [og * nb[i & NOISE_MASK] for i in range(n)]
            src = list(map(operator.add, src, sig))
            continue
        if 'fixed' in osc:
            f = float(osc['fixed'])
        else:
            f = midi_hz(midi + float(osc.get('semi', 0)) + 12.0 * float(osc.get('octave', 0)))
        f *= 2.0 ** (float(osc.get('detune', 0.0)) / 1200.0)
        inc = f * TAB_N / SR
        ph0 = (oi * 0.37 % 1.0) * TAB_N
        if mult is None:
            phases = None
        else:
            phases = list(itertools.accumulate([inc * m for m in mult], initial=ph0))[:n]
        if wname == 'fm':
            ratio = float(osc.get('ratio', 2.0))
            index = float(osc.get('index', 1.0)) * TAB_N / TWO_PI
            idec = osc.get('index_decay')
            if idec:
                ind = list(itertools.accumulate(itertools.repeat(math.exp(-1.0 / (float(idec) * SR)), n - 1),
                                                operator.mul, initial=index))
            else:
                ind = [index] * n
            S = _SINE
            M = TAB_MASK
            if phases is None:
                incf = int(round(inc * 65536))
                incm = max(1, int(round(inc * ratio * 65536)))
                p0 = int(ph0 * 65536)
                # once a decaying index is below 0.02 rad (sidebands 40 dB down) the rest is a sine
                nfm = n
                if idec and index > 0:
                    nfm = min(n, int(float(idec) * SR * math.log(index / (0.02 * TAB_N / TWO_PI))) + 1)
                    nfm = max(0, nfm)
                sig = [S[((jc >> 16) + int(ix * S[(jm >> 16) & M])) & M]
                       for jc, jm, ix in zip(range(p0, p0 + nfm * incf, incf), range(0, nfm * incm, incm), ind)]
                if nfm < n:
                    sig += steady_tone(S, inc, ((p0 + nfm * incf) >> 16) & M, n - nfm)
            else:
                sig = [S[int(p + ix * S[int(p * ratio) & M]) & M] for p, ix in zip(phases, ind)]
        else:
            tab = wave_table(wname, f * max_mult, float(osc.get('duty', 0.5)), osc.get('tone'))
            M = TAB_MASK
            if phases is None:
                sig = steady_tone(tab, inc, ph0, n)
            else:
                sig = [tab[int(p) & M] for p in phases]
        if oi == 0 and og == 1.0:
            src = sig
        else:
            src = list(map(operator.add, src, [og * v for v in sig] if og != 1.0 else sig))

    filters = layer.get('filter')
    if filters:
        for flt in (filters if isinstance(filters, list) else [filters]):
            scale = midi_hz(midi) / midi_hz(60) if flt.get('keytrack') else 1.0
            src = svf(src, flt.get('type', 'lowpass'), value_curve(flt['cutoff'], n, scale),
                      float(flt.get('q', 0.707)))
    formants = layer.get('formants')
    if formants:
        acc = [0.0] * n
        for fm in formants:
            band = svf(src, 'bandpass', value_curve(fm['freq'], n), float(fm.get('q', 6.0)))
            g = float(fm.get('gain', 1.0))
            acc = list(map(operator.add, acc, [g * v for v in band]))
        src = acc

    return list(map(operator.mul, src, amp))


def layer_gain(layer):
    return float(layer.get('gain', 1.0)) * db_lin(float(layer.get('gain_db', 0.0)))


def pan_gains(p):
    """Constant-power pan, normalised so that the centre is (1, 1)."""
    p = max(-1.0, min(1.0, p))
    if p == 0.0:
        return 1.0, 1.0
    ang = (p + 1.0) * math.pi / 4.0
    return math.sqrt(2.0) * math.cos(ang), math.sqrt(2.0) * math.sin(ang)


class Instrument:
    def __init__(self, name, conf, seed):
        self.name = name
        self.conf = conf
        self.layers = instrument_layers(conf)
        self.gain = db_lin(float(conf.get('gain_db', 0.0)))
        self.pan = float(conf.get('pan', 0.0))
        self.gate = float(conf.get('gate', 0.92))
        self.is_drum = 'drum' in conf
        self.default_note = conf.get('note', 'C4')
        self.echo = conf.get('echo')
        self.seed = seed
        # one-shot voices (every layer has a point envelope) sound the same whatever the
        # note's length, so they share one cached rendering per pitch and velocity
        self.one_shot = all(isinstance(lay.get('env'), list) for lay in self.layers)
        self.cache = {}

    def note(self, midis, hold, vel, pan):
        """Stereo samples (left, right) of one note or chord, cached; right is left when the
        sound is centred."""
        if self.one_shot:
            hold = 0.0
        key = (midis, round(hold * SR), round(vel, 4), pan)
        hit = self.cache.get(key)
        if hit is not None:
            return hit
        if vel != 1.0:
            # the same note at full velocity, scaled (rendering costs far more than scaling)
            left, right = self.note(midis, hold, 1.0, pan)
            sl = [vel * v for v in left]
            hit = (sl, sl if right is left else [vel * v for v in right])
            self.cache[key] = hit
            return hit
        left = right = None
        for midi in midis:
            for lay in self.layers:
                gl, gr = pan_gains(pan + float(lay.get('pan', 0.0)))
                g = self.gain * layer_gain(lay)
                if gl == gr:
                    l_part = r_part = render_layer(lay, midi, hold, self.seed, g * gl)
                elif gl > gr:
                    l_part = render_layer(lay, midi, hold, self.seed, g * gl)
                    r_part = [gr / gl * v for v in l_part]
                else:
                    r_part = render_layer(lay, midi, hold, self.seed, g * gr)
                    l_part = [gl / gr * v for v in r_part]
                if left is None:
                    left, right = l_part, r_part
                else:
                    centred = left is right and l_part is r_part
                    left = _sum(left, l_part)
                    right = left if centred else _sum(right, r_part)
        hit = (left, right)
        self.cache[key] = hit
        return hit


def _sum(a, b):
    if len(a) < len(b):
        a, b = b, a
    return list(map(operator.add, a[:len(b)], b)) + a[len(b):]


# ---------------------------------------------------------------------------------------------
# Sequencing
# ---------------------------------------------------------------------------------------------

def parse_seq(text):
    """'C5/1 E5/.5*0.8 r C4+E4+G4/2' -> events [(beat, [midi...], beats, vel)], length."""
    events = []
    t = 0.0
    dur = 1.0
    for tok in text.replace('|', ' ').split():
        vel = 1.0
        if '*' in tok:
            tok, v = tok.split('*', 1)
            vel = float(v)
        if '/' in tok:
            tok, d = tok.split('/', 1)
            dur = float(d)
        if tok.lower() not in ('r', ''):
            events.append((t, [parse_pitch(p) for p in tok.split('+')], dur, vel))
        t += dur
    return events, t


GRID_VEL = {'X': 1.0, 'x': 0.8, 'o': 0.5}


def parse_grid(text, step, note):
    events = []
    i = 0
    for ch in text:
        if ch in ' |':
            continue
        if ch in GRID_VEL:
            events.append((i * step, [note], step, GRID_VEL[ch]))
        elif ch not in '.-':
            raise ValueError('bad grid character %r' % ch)
        i += 1
    return events, i * step


def pattern_events(pat, default_note):
    if 'seq' in pat:
        evs, length = parse_seq(pat['seq'])
    elif 'grid' in pat:
        note = parse_pitch(pat.get('note', default_note))
        evs, length = parse_grid(pat['grid'], float(pat.get('step', 0.25)), note)
    elif 'notes' in pat:
        evs = []
        for item in pat['notes']:
            beat, pitch, beats = item[0], item[1], item[2]
            vel = item[3] if len(item) > 3 else 1.0
            pitches = pitch if isinstance(pitch, list) else [pitch]
            evs.append((float(beat), [parse_pitch(p) for p in pitches], float(beats), float(vel)))
        length = max([e[0] + e[2] for e in evs] + [0.0])
    else:
        raise ValueError('pattern needs "seq", "grid" or "notes"')
    length = float(pat.get('length', length))
    tr = float(pat.get('transpose', 0.0))
    vf = float(pat.get('velocity', 1.0))
    if tr or vf != 1.0:
        evs = [(b, [p + tr for p in ps], d, v * vf) for b, ps, d, v in evs]
    return evs, length


def swing_warp(beat, swing):
    if swing == 0.5:
        return beat
    whole = math.floor(beat)
    f = beat - whole
    if f <= 0.5:
        return whole + f * (swing / 0.5)
    return whole + swing + (f - 0.5) * ((1.0 - swing) / 0.5)


class Song:
    def __init__(self, desc):
        self.desc = desc
        self.kind = desc.get('kind', 'effect')
        self.tempo = float(desc.get('tempo', 120.0))
        self.spb = 60.0 / self.tempo
        self.bpb = float(desc.get('beats_per_bar', 4))
        self.loop = bool(desc.get('loop', False))
        self.transpose = float(desc.get('transpose', 0.0))
        self.swing = float(desc.get('swing', 0.5))
        self.seed = int(desc.get('seed', 1))
        self.instruments = {name: Instrument(name, conf, self.seed)
                            for name, conf in desc.get('instruments', {}).items()}
        self.patterns = desc.get('patterns', {})
        if self.loop:
            if 'bars' not in desc:
                raise ValueError('a loop needs "bars"')
            self.loop_len = int(round(float(desc['bars']) * self.bpb * self.spb * SR))
        else:
            self.loop_len = None

    def events(self):
        """[(start_sample, instrument, (midi, ...), hold_seconds, velocity, pan)]"""
        out = []
        for ti, tr in enumerate(self.desc.get('tracks', [])):
            if tr.get('instrument') not in self.instruments:
                raise ValueError('track %d: unknown instrument %r' % (ti, tr.get('instrument')))
            inst = self.instruments[tr['instrument']]
            swing = float(tr.get('swing', self.swing))
            items = tr.get('play')
            if items is None:
                # an inline pattern: its transpose and velocity are the track's, applied below
                items = [{k: v for k, v in tr.items() if k not in ('transpose', 'velocity')}]
            t = float(tr.get('at', 0.0))
            ttr = float(tr.get('transpose', 0.0))
            tvel = float(tr.get('velocity', 1.0))
            pan = float(tr.get('pan', inst.pan))
            default_note = inst.default_note
            for _ in range(int(tr.get('repeat', 1))):
                for item in items:
                    shift = 0.0
                    if isinstance(item, str):
                        name = item
                        if ':' in item:
                            name, s = item.split(':', 1)
                            shift = float(s)
                        if name not in self.patterns:
                            raise ValueError('track %d: unknown pattern %r' % (ti, name))
                        pat = self.patterns[name]
                    else:
                        pat = item
                    evs, length = pattern_events(pat, default_note)
                    for beat, pitches, beats, vel in evs:
                        b0 = t + beat
                        b1 = b0 + beats * inst.gate
                        s0 = swing_warp(b0, swing) * self.spb
                        s1 = swing_warp(b1, swing) * self.spb
                        hold = max(0.005, s1 - s0)
                        midis = tuple(p if inst.is_drum else p + shift + ttr + self.transpose
                                      for p in pitches)
                        out.append((int(round(s0 * SR)), inst, midis, hold, vel * tvel, pan))
                    t += length
        return out

    def render(self):
        events = self.events()
        notes = []
        end = 0
        for start, inst, midis, hold, vel, pan in events:
            if self.loop:
                start %= self.loop_len
            l, r = inst.note(midis, hold, vel, pan)
            notes.append((start, inst, l, r))
            end = max(end, start + len(l))
        if self.loop:
            total = max(end, self.loop_len)
        elif 'length' in self.desc:
            total = max(1, int(float(self.desc['length']) * SR))
        else:
            # room for echoes to die away (60 dB, at most 1 s); the silence is trimmed later
            tails = [inst.echo for inst in self.instruments.values() if inst.echo]
            tails += [self.desc['master']['echo']] if self.desc.get('master', {}).get('echo') else []
            extra = 0.0
            for echo in tails:
                t = float(echo['beats']) * self.spb if 'beats' in echo else float(echo.get('time', 0.25))
                fb = min(0.95, max(1e-3, float(echo.get('feedback', 0.35))))
                t *= max(1.0, float(echo.get('spread', 1.0)))
                extra = max(extra, min(1.0, t * (1 + math.ceil(math.log(1e-3) / math.log(fb)))))
            total = max(1, end + int(extra * SR))

        buses = {}   # echo key -> {"m": centred mono, "l": left, "r": right, "echo": conf}

        def bus_for(inst):
            key = json.dumps(inst.echo, sort_keys=True) if inst.echo else ''
            b = buses.get(key)
            if b is None:
                b = buses[key] = {'m': None, 'l': None, 'r': None, 'echo': inst.echo}
            return b

        add = operator.add
        for start, inst, l, r in notes:
            n = min(len(l), total - start)
            if n <= 0:
                continue
            e = start + n
            if n < len(l):
                l, r = l[:n], (r[:n] if r is not l else None)
            b = bus_for(inst)
            if r is l or r is None:
                if b['m'] is None:
                    b['m'] = [0.0] * total
                bm = b['m']
                bm[start:e] = map(add, bm[start:e], l)
            else:
                if b['l'] is None:
                    b['l'], b['r'] = [0.0] * total, [0.0] * total
                bl, br = b['l'], b['r']
                bl[start:e] = map(add, bl[start:e], l)
                br[start:e] = map(add, br[start:e], r)

        n_out = self.loop_len if self.loop else total
        out_l = out_r = None
        for key in sorted(buses):
            b = buses[key]
            bm, bl, br = b['m'], b['l'], b['r']
            if bl is None:
                bl = br = bm
            elif bm is not None:
                bl = list(map(add, bl, bm))
                br = list(map(add, br, bm))
            if self.loop:
                bl = fold(bl, self.loop_len)
                br = bl if br is b['m'] else fold(br, self.loop_len)
            if b['echo']:
                bl, br = apply_echo(bl, br, b['echo'], self.spb, self.loop)
            if out_l is None:
                out_l, out_r = bl, br
            else:
                out_l = list(map(add, out_l, bl))
                out_r = list(map(add, out_r, br))
        if out_l is None:
            out_l = out_r = [0.0] * n_out
        master = self.desc.get('master', {})
        if master.get('echo'):
            out_l, out_r = apply_echo(out_l, out_r, master['echo'], self.spb, self.loop)
        g = db_lin(float(master.get('gain_db', 0.0)))
        if g != 1.0:
            out_l = [g * v for v in out_l]
            out_r = [g * v for v in out_r]
        if not self.loop:
            out_l, out_r = trim_tail(out_l, out_r, 'length' in self.desc)
        return out_l, out_r


def fold(buf, n):
    """Wrap everything past sample n back onto the start (a seamless loop)."""
    out = buf[:n]
    pos = n
    while pos < len(buf):
        seg = buf[pos:pos + n]
        k = len(seg)
        out[:k] = map(operator.add, out[:k], seg)
        pos += n
    return out


def apply_echo(left, right, echo, spb, circular):
    """Feedback echo: wet(t) = mix * x(t - D) + feedback * wet(t - D); out = x + wet.

    "spread" delays the right channel's echoes by (spread - 1) * D more, which widens the sound.
    For loops the delay line runs round the loop, so the first bars carry the echoes of the last.
    """
    if 'beats' in echo:
        t = float(echo['beats']) * spb
    else:
        t = float(echo.get('time', 0.25))
    fb = float(echo.get('feedback', 0.35))
    mix = float(echo.get('mix', 0.3))
    spread = float(echo.get('spread', 1.0))
    d = max(1, int(round(t * SR)))
    shift = int(round((spread - 1.0) * t * SR))
    n = len(left)

    def wet(buf):
        if circular:
            # warm the delay line up with the loop's own end, long enough for the feedback
            # to die away by 100 dB
            need = int((math.log(1e-5) / math.log(fb) if 0 < fb < 1 else 1.0) * d) + d + abs(shift)
            laps, part = divmod(need, n)
            x = buf[n - part:] + buf * (laps + 1)
        else:
            x = buf
        m = len(x)
        e = [0.0] * m
        for j in range(d, m, d):
            k = min(d, m - j)
            e[j:j + k] = [mix * a + fb * b for a, b in zip(x[j - d:j - d + k], e[j - d:j - d + k])]
        return e, m

    def delayed(e, m, by):
        # the last n samples of e, taken `by` samples earlier
        if circular:
            return e[m - n - by:m - by]
        return ([0.0] * by + e)[:n] if by > 0 else e[:n]

    el, m = wet(left)
    out_l = list(map(operator.add, left, delayed(el, m, 0)))
    if right is left:
        er, mr = el, m
    else:
        er, mr = wet(right)
    out_r = list(map(operator.add, right, delayed(er, mr, max(0, shift))))
    if right is left and shift == 0:
        out_r = out_l
    return out_l, out_r


def trim_tail(left, right, fixed_len):
    """Effects: drop trailing silence (unless the length is fixed) and fade the last 4 ms."""
    peak = max(max(map(abs, left)), max(map(abs, right)), 1e-9)
    n = len(left)
    if not fixed_len:
        thr = peak * db_lin(-66.0)
        while n > 1 and abs(left[n - 1]) < thr and abs(right[n - 1]) < thr:
            n -= 1
        n = min(len(left), n + int(0.005 * SR))
    left, right = left[:n], right[:n]
    nf = min(n, int(0.004 * SR))
    for i in range(nf):
        w = (nf - i) / nf
        left[n - nf + i] *= w
        right[n - nf + i] *= w
    return left, right


# ---------------------------------------------------------------------------------------------
# Levels, loudness and encoding
# ---------------------------------------------------------------------------------------------

def k_weighting(fs):
    """The two biquads of the ITU-R BS.1770 K-weighting, derived for sample rate fs."""
    f0, gdb, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / fs)
    vh = 10.0 ** (gdb / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / fs)
    a0 = 1.0 + k / q + k * k
    hp = (1.0, -2.0, 1.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)
    return shelf, hp


def interleave_f32(left, right, scale=1.0):
    n = len(left)
    out = array.array('f', bytes(8 * n))
    if scale != 1.0:
        left = [scale * v for v in left]
        right = [scale * v for v in right]
    out[0::2] = array.array('f', left)
    out[1::2] = array.array('f', right)
    if sys.byteorder != 'little':
        out.byteswap()
    return out.tobytes()


RAW_IN = ['-t', 'raw', '-e', 'floating-point', '-b', '32', '-r', str(SR), '-c', '2']


def loudness_of_raw(raw, headroom_db=12.0, momentary=False):
    """Integrated loudness (LUFS, gated as in BS.1770) of interleaved stereo float32 bytes.

    sox applies the K-weighting filters (the input is lowered by headroom_db first so the +4 dB
    shelf cannot clip inside sox); the gating runs here on 400 ms blocks with 75 % overlap.
    With momentary=True it returns (integrated, loudest 400 ms block) instead; sounds shorter
    than a block are measured as if followed by silence.
    """
    if len(raw) < int(0.4 * SR) * 8:
        raw = raw + bytes(int(0.4 * SR) * 8 - len(raw))
    shelf, hp = k_weighting(SR)
    cmd = ['sox', '-R', '-D'] + RAW_IN + ['-', '-t', 'raw', '-e', 'floating-point', '-b', '32', '-',
                                          'vol', str(db_lin(-headroom_db)),
                                          'biquad'] + ['%.17g' % c for c in shelf] + \
          ['biquad'] + ['%.17g' % c for c in hp]
    res = subprocess.run(cmd, input=raw, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    z = array.array('f')
    z.frombytes(res.stdout[:len(res.stdout) // 4 * 4])
    if sys.byteorder != 'little':
        z.byteswap()
    zl, zr = z[0::2], z[1::2]
    hop = int(0.1 * SR)
    sub = []
    for i in range(0, len(zl) - hop + 1, hop):
        a, b = zl[i:i + hop], zr[i:i + hop]
        sub.append((sum(map(operator.mul, a, a)) + sum(map(operator.mul, b, b))) / hop)
    if len(sub) < 4:
        blocks = [sum(sub) / max(1, len(sub))]
    else:
        blocks = [(sub[i] + sub[i + 1] + sub[i + 2] + sub[i + 3]) / 4.0 for i in range(len(sub) - 3)]

    def lufs(ms):
        return -0.691 + 10.0 * math.log10(ms) if ms > 0 else -200.0
    loudest = lufs(max(blocks)) + headroom_db
    gated = [m for m in blocks if lufs(m) > -70.0]
    if not gated:
        return (-200.0, loudest) if momentary else -200.0
    rel = lufs(sum(gated) / len(gated)) - 10.0
    gated = [m for m in gated if lufs(m) > rel]
    integrated = lufs(sum(gated) / len(gated)) + headroom_db
    return (integrated, loudest) if momentary else integrated


def soft_limit(buf, ceiling):
    """Leave everything below the knee untouched; bend what is above smoothly to the ceiling."""
    knee = 0.7 * ceiling
    room = ceiling - knee
    tanh = math.tanh

    def bend(x):
        if x > 0:
            return knee + room * tanh((x - knee) / room)
        return -knee - room * tanh((-x - knee) / room)
    return [x if -knee < x < knee else bend(x) for x in buf]


def peak_of(buf):
    return max(max(buf), -min(buf)) if len(buf) else 0.0


def master_levels(song, left, right):
    """Scale (and for loud music gently limit) to the kind's targets; returns float buffers."""
    master = song.desc.get('master', {})
    music = song.kind == 'music'
    peak_db = float(master.get('peak_db', -3.0 if music else -1.0))
    target = master.get('lufs', -16.0 if music else None)
    ceiling = db_lin(peak_db - 0.2)          # a little room for the codec's overshoot
    p = max(peak_of(left), peak_of(right))
    if p <= 0:
        return left, right
    if target is None:
        g = ceiling / p
        return [v * g for v in left], [v * g for v in right]
    target = float(target)
    # loudness of the mix scaled to a peak of 1, then the gain that reaches the target
    g = db_lin(target - loudness_of_raw(interleave_f32(left, right, 1.0 / p))) / p
    if g * p <= ceiling:
        return [v * g for v in left], [v * g for v in right]
    # louder than the peak allows: bend the few highest peaks (at most 6 dB), re-measure once
    max_gain = ceiling * db_lin(6.0) / p
    out = None
    for attempt in range(2):
        g = min(g, max_gain)
        out = (soft_limit([v * g for v in left], ceiling), soft_limit([v * g for v in right], ceiling))
        if attempt == 1 or g >= max_gain:
            break
        lu = loudness_of_raw(interleave_f32(*out))
        if abs(lu - target) < 0.2:
            break
        g *= db_lin(target - lu)
    return out


def sox_peak(path):
    res = subprocess.run(['sox', path, '-n', 'stat'], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         check=True)
    vals = {}
    for line in res.stderr.decode('utf-8', 'replace').splitlines():
        if ':' in line:
            k, v = line.split(':', 1)
            try:
                vals[k.strip()] = float(v.split()[0])
            except (ValueError, IndexError):
                pass
    return max(abs(vals.get('Maximum amplitude', 0.0)), abs(vals.get('Minimum amplitude', 0.0))), \
        vals.get('Length (seconds)', 0.0)


def write_ogg(path, left, right, peak_db, quality, peak_is_target):
    """Encode with sox. The decoded peak must not pass peak_db; when peak_is_target it should
    also end within 0.3 dB under it (the codec moves peaks a little, so the gain is corrected
    from the decoded file, a few tries at most). Music keeps its loudness and is only lowered."""
    limit = db_lin(peak_db)
    floor = db_lin(peak_db - 0.3) if peak_is_target else 0.0
    scale = 1.0
    best = None            # (peak, bytes) of the loudest encoding that is under the limit
    under, over = None, None   # the largest scale found under the limit, the smallest over it
    tmp = path + '.tmp.ogg'
    try:
        for _ in range(12):
            raw = interleave_f32(left, right, scale)
            subprocess.run(['sox', '-R', '-D'] + RAW_IN + ['-', '-C', str(quality), '--comment', 'Zabolin',
                                                         tmp],
                           input=raw, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
            peak, _ = sox_peak(tmp)
            if peak <= limit:
                if best is None or peak > best[0]:
                    with open(tmp, 'rb') as f:
                        best = (peak, f.read())
                under = scale if under is None else max(under, scale)
            else:
                over = scale if over is None else min(over, scale)
            if floor <= peak <= limit:
                break
            # the codec's peaks do not follow the gain exactly: step by the measured error,
            # and bisect once the right gain is bracketed
            step = scale * (limit / peak) * 0.995 if peak > 0 else scale
            if under is not None and over is not None:
                step = 0.5 * (under + over)
                if over - under < 1e-3 * over:
                    break
            scale = step
        if best is None:
            raise RuntimeError('%s: could not bring the peak under %.1f dBFS' % (path, peak_db))
        with open(tmp, 'wb') as f:
            f.write(best[1])
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)


def write_wav(path, left, right):
    n = len(left)
    pcm = array.array('h', bytes(4 * n))
    pcm[0::2] = array.array('h', [max(-32767, min(32767, int(round(v * 32767)))) for v in left])
    pcm[1::2] = array.array('h', [max(-32767, min(32767, int(round(v * 32767)))) for v in right])
    if sys.byteorder != 'little':
        pcm.byteswap()
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())


def render_file(in_path, out_path):
    with open(in_path, 'r', encoding='utf-8') as f:
        desc = json.load(f)
    song = Song(desc)
    left, right = song.render()
    left, right = master_levels(song, left, right)
    master = desc.get('master', {})
    peak_db = float(master.get('peak_db', -3.0 if song.kind == 'music' else -1.0))
    out_dir = os.path.dirname(out_path)
    if out_dir:
        os.makedirs(out_dir, exist_ok=True)
    if out_path.endswith('.wav'):
        write_wav(out_path, left, right)
    else:
        target_lufs = master.get('lufs', -16.0 if song.kind == 'music' else None)
        write_ogg(out_path, left, right, peak_db, int(master.get('quality', 5)), target_lufs is None)


def measure(path):
    """(seconds, peak dBFS, integrated LUFS) of any file sox can read."""
    res = subprocess.run(['sox', path, '-t', 'raw', '-e', 'floating-point', '-b', '32', '-r', str(SR),
                          '-c', '2', '-'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    raw = res.stdout
    z = array.array('f')
    z.frombytes(raw)
    peak = max(max(z), -min(z))
    integrated, loudest = loudness_of_raw(raw, momentary=True)
    return len(z) / 2 / SR, 20 * math.log10(max(peak, 1e-9)), integrated, loudest


def main(argv):
    if len(argv) >= 2 and argv[0] == '--measure':
        for p in argv[1:]:
            secs, pk, lu, mom = measure(p)
            print('%-16s %7.3f s  peak %6.2f dBFS  integrated %6.1f LUFS  loudest 400 ms %6.1f LUFS'
                  % (os.path.basename(p), secs, pk, lu, mom))
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__.split('\n\n')[1] + '\n')
        return 2
    try:
        render_file(argv[0], argv[1])
    except (OSError, ValueError, KeyError, subprocess.CalledProcessError, RuntimeError) as e:
        sys.stderr.write('synth.py: %s: %s\n' % (argv[0], e))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Writes the binary seeds of the audio fuzz targets and the request heads
of the gateway's target into fuzz/seeds/<target>/.

    fuzz/make_seeds.py

The files are small, made by hand here rather than taken from encoders, so
that each one shows one layout: WAV files with and without the usual
chunks, MPEG audio frames of every version and layer with the tags around
them, pieces for the joiner, and request heads. Running it again rewrites
the same files.
"""

import pathlib
import struct

SEEDS = pathlib.Path(__file__).resolve().parent / "seeds"


def filler(count, seed):
    """`count` bytes that never hold 0xFF, so that no frame sync appears."""
    return bytes((seed * 31 + i * 7) % 0xF0 for i in range(count))


# ---- WAV --------------------------------------------------------------------


def chunk(tag, body, declared=None, pad=True):
    size = len(body) if declared is None else declared
    out = tag + struct.pack("<I", size) + body
    if pad and len(body) % 2 == 1:
        out += b"\0"
    return out


def fmt_body(tag=1, channels=1, rate=16000, bits=16, block=None, byte_rate=None):
    block = channels * ((bits + 7) // 8) if block is None else block
    byte_rate = rate * block if byte_rate is None else byte_rate
    return struct.pack("<HHIIHH", tag, channels, rate, byte_rate, block, bits)


def extensible_body(subformat, channels=2, rate=16000, bits=16):
    guid_tail = bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                       0x9B, 0x71])
    return (fmt_body(0xFFFE, channels, rate, bits) + struct.pack("<HHI", 22, bits, 3) +
            struct.pack("<H", subformat) + guid_tail)


def riff(chunks, magic=b"RIFF", declared=None):
    inside = b"".join(chunks)
    size = 4 + len(inside) if declared is None else declared
    return magic + struct.pack("<I", size) + b"WAVE" + inside


def wav(data, **format_fields):
    return riff([chunk(b"fmt ", fmt_body(**format_fields)), chunk(b"data", data)])


def wav_seeds():
    samples = filler(64, 1)
    ds64 = struct.pack("<QQQI", 36 + 8 + 16 + 64, 64, 32, 0)
    return {
        "canonical_mono16k.wav": wav(samples),
        "stereo8k.wav": wav(samples, channels=2, rate=8000),
        "mono8bit_odd_padded.wav": wav(filler(33, 2), bits=8),
        "stereo24bit_partial_frame.wav": wav(filler(40, 3), channels=2, bits=24),
        "rf64_ds64.wav": riff([chunk(b"ds64", ds64), chunk(b"fmt ", fmt_body()),
                               chunk(b"data", samples, declared=0xFFFFFFFF)],
                              magic=b"RF64", declared=0xFFFFFFFF),
        "extensible_pcm.wav": riff([chunk(b"fmt ", extensible_body(1)), chunk(b"data", samples)]),
        "extensible_float.wav": riff([chunk(b"fmt ", extensible_body(3, bits=32)),
                                      chunk(b"data", samples)]),
        "extensible_short.wav": riff([chunk(b"fmt ", fmt_body(0xFFFE, 2) + b"\0\0"),
                                      chunk(b"data", samples)]),
        "list_and_junk_chunks.wav": riff([chunk(b"LIST", b"INFOISFT\x05\0\0\0test\0"),
                                          chunk(b"fmt ", fmt_body()),
                                          chunk(b"JUNK", b"\0" * 7),
                                          chunk(b"data", samples),
                                          chunk(b"id3 ", b"ID3\x04\0\0\0\0\0\0")]),
        "data_before_fmt.wav": riff([chunk(b"data", samples), chunk(b"fmt ", fmt_body())]),
        "streamed_size_zero.wav": riff([chunk(b"fmt ", fmt_body()),
                                        chunk(b"data", samples, declared=0)], declared=0),
        "streamed_size_unknown.wav": riff([chunk(b"fmt ", fmt_body()),
                                           chunk(b"data", samples, declared=0xFFFFFFFF)],
                                          declared=0xFFFFFFFF),
        "data_cut_short.wav": riff([chunk(b"fmt ", fmt_body()),
                                    chunk(b"data", samples, declared=4000)]),
        "odd_chunk_unpadded_at_end.wav": riff([chunk(b"fmt ", fmt_body(bits=8)),
                                               chunk(b"data", filler(9, 4), pad=False)]),
        "block_align_zero.wav": wav(samples, channels=2, block=0),
        "float32.wav": riff([chunk(b"fmt ", fmt_body(3, 1, 16000, 32) + b"\0\0"),
                             chunk(b"fact", struct.pack("<I", 16)), chunk(b"data", samples)]),
        "alaw.wav": wav(samples, tag=6, bits=8),
        "mulaw.wav": wav(samples, tag=7, bits=8),
        "adpcm_byte_rate.wav": wav(samples, tag=2, bits=4, block=256, byte_rate=4055),
        "huge_rate_and_block.wav": wav(samples, channels=0xFFFF, rate=0xFFFFFFFF, bits=0xFFFF,
                                       byte_rate=0xFFFFFFFF,
                                       block=0xFFFF),
        "fmt_too_short.wav": riff([chunk(b"fmt ", fmt_body()[:14]), chunk(b"data", samples)]),
        "no_channels.wav": wav(samples, channels=0, block=2),
        "chunk_past_end.wav": riff([chunk(b"LIST", b"abcd", declared=1000),
                                    chunk(b"fmt ", fmt_body()), chunk(b"data", samples)]),
        "not_wave.wav": b"RIFF" + struct.pack("<I", 4) + b"AVI LIST",
    }


# ---- MP3 --------------------------------------------------------------------

BITRATES = {
    (1, 1): [32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (1, 2): [32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (1, 3): [32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (2, 1): [32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (2, 2): [8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
RATES = {1: [44100, 48000, 32000], 2: [22050, 24000, 16000], 25: [11025, 12000, 8000]}
VERSION_BITS = {1: 3, 2: 2, 25: 0}


def frame_header(version, layer, bitrate_index, rate_index, padding=False, mono=False, crc=False):
    byte1 = 0xE0 | VERSION_BITS[version] << 3 | (4 - layer) << 1 | (0 if crc else 1)
    byte2 = bitrate_index << 4 | rate_index << 2 | (2 if padding else 0)
    byte3 = 0xC0 if mono else 0x00
    return bytes([0xFF, byte1, byte2, byte3])


def frame_size(version, layer, bitrate_index, rate_index, padding=False):
    family = 1 if version == 1 else 2
    row = (family, layer if family == 1 else (1 if layer == 1 else 2))
    bitrate = BITRATES[row][bitrate_index - 1] * 1000
    rate = RATES[version][rate_index]
    if layer == 1:
        return (12 * bitrate // rate + (1 if padding else 0)) * 4
    samples = 576 if layer == 3 and version != 1 else 1152
    return samples // 8 * bitrate // rate + (1 if padding else 0)


def frame(version=1, layer=3, bitrate_index=9, rate_index=0, padding=False, mono=False,
          crc=False, seed=1):
    header = frame_header(version, layer, bitrate_index, rate_index, padding, mono, crc)
    size = frame_size(version, layer, bitrate_index, rate_index, padding)
    return header + filler(size - 4, seed)


def tagged_frame(tag, offset, **fields):
    body = bytearray(frame(seed=99, **fields))
    body[offset:offset + len(tag)] = tag
    return bytes(body)


def id3v2(body, footer=False):
    def header(magic):
        size = bytes((len(body) >> shift) & 0x7F for shift in (21, 14, 7, 0))
        return magic + bytes([4, 0, 0x10 if footer else 0]) + size
    return header(b"ID3") + body + (header(b"3DI") if footer else b"")


def id3v1():
    return (b"TAG" + b"A title that is thirty bytes!!").ljust(128, b"x")


def ape_tag():
    item = struct.pack("<II", 5, 0) + b"Title\0hello"

    def frame_of(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, len(item) + 32, 1, flags) + b"\0" * 8
    return frame_of(0xA0000000) + item + frame_of(0x80000000)


def frames(count, **fields):
    return b"".join(frame(seed=i, **fields) for i in range(count))


def mp3_seeds():
    return {
        "mpeg1_layer3_id3v2_id3v1.mp3":
            id3v2(b"TIT2\0\0\0\x06\0\0\x03hello") + frames(3) + id3v1(),
        "mpeg1_xing_header_frame.mp3": tagged_frame(b"Xing", 36) + frames(2),
        "mpeg2_mono_info_header_frame.mp3":
            tagged_frame(b"Info", 13, version=2, bitrate_index=8, mono=True) +
            frames(2, version=2, bitrate_index=8, mono=True),
        "mpeg1_vbri_header_frame.mp3": tagged_frame(b"VBRI", 36) + frames(2),
        "mpeg1_crc_xing.mp3": tagged_frame(b"Xing", 38, crc=True) + frames(2, crc=True),
        "mpeg2_layer3_22050.mp3": frames(3, version=2, bitrate_index=8),
        "mpeg25_layer3_8000_mono.mp3": frames(4, version=25, bitrate_index=2, rate_index=2,
                                              mono=True),
        "mpeg1_layer1.mp3": frames(3, layer=1, bitrate_index=4),
        "mpeg1_layer2_48000.mp3": frames(3, layer=2, bitrate_index=8, rate_index=1),
        "mpeg2_layer1.mp3": frames(3, version=2, layer=1, bitrate_index=1),
        "mpeg2_layer2_padded.mp3": frames(3, version=2, layer=2, bitrate_index=3, rate_index=1,
                                          padding=True),
        "mpeg1_padded_and_not.mp3": frame(padding=True) + frame(seed=3) + frame(padding=True),
        "junk_between_frames.mp3": frames(2) + filler(50, 7) + b"\xff\xfb\x90" + frames(2),
        "cut_off_last_frame.mp3": frames(2) + frame()[:100],
        "ape_and_id3v1.mp3": frames(2) + ape_tag() + id3v1(),
        "id3v1_extended.mp3": frames(2) + (b"TAG+" + b"y" * 223) + id3v1(),
        "id3v2_footer_and_second_tag.mp3":
            id3v2(b"\0" * 20, footer=True) + id3v2(b"\0" * 5) + frames(2),
        "stream_change.mp3": frames(2) + frames(2, version=2, bitrate_index=8),
        "only_junk.mp3": filler(300, 5),
        "single_header.mp3": frame_header(1, 3, 9, 0),
    }


# ---- Pieces for the joiner --------------------------------------------------

WAV_PIECES, MP3_PIECES, PCM_PIECES = 0, 1, 2


def join_input(kind, pieces, pcm_rate_choice=0):
    """The selector byte, the lengths of all pieces but the last, the pieces."""
    selector = kind | (len(pieces) - 1) << 2 | pcm_rate_choice << 5
    lengths = b"".join(struct.pack("<H", len(piece)) for piece in pieces[:-1])
    return bytes([selector]) + lengths + b"".join(pieces)


def join_seeds():
    data = filler(48, 1)
    return {
        "wav_three_pieces.bin": join_input(WAV_PIECES, [wav(data), wav(filler(30, 2)), wav(data)]),
        "wav_odd_total.bin": join_input(WAV_PIECES, [wav(filler(33, 3), bits=8),
                                                     wav(filler(8, 4), bits=8)]),
        "wav_second_format_differs.bin":
            join_input(WAV_PIECES, [wav(data), wav(data, channels=2), wav(data)]),
        "wav_streamed_and_extensible.bin":
            join_input(WAV_PIECES, [wav_seeds()["streamed_size_unknown.wav"],
                                    riff([chunk(b"fmt ", extensible_body(1, channels=1)),
                                          chunk(b"data", data)])]),
        "wav_not_pcm.bin": join_input(WAV_PIECES, [wav(data, tag=3, bits=32), wav(data)]),
        "wav_no_valid_piece.bin": join_input(WAV_PIECES, [b"RIFF", filler(20, 5)]),
        "mp3_tags_and_header_frames.bin":
            join_input(MP3_PIECES, [mp3_seeds()["mpeg1_layer3_id3v2_id3v1.mp3"],
                                    mp3_seeds()["mpeg1_xing_header_frame.mp3"],
                                    mp3_seeds()["ape_and_id3v1.mp3"]]),
        "mp3_piece_without_frames.bin":
            join_input(MP3_PIECES, [frames(2), filler(100, 6), frames(1)]),
        "mp3_mpeg2.bin": join_input(MP3_PIECES, [frames(2, version=2, bitrate_index=8),
                                                 frames(1, version=2, bitrate_index=8)]),
        "pcm_odd_pieces.bin": join_input(PCM_PIECES, [filler(33, 1), filler(10, 2),
                                                      filler(7, 3)], pcm_rate_choice=1),
        "pcm_no_rate.bin": join_input(PCM_PIECES, [filler(16, 1)], pcm_rate_choice=2),
        "pcm_empty_pieces.bin": join_input(PCM_PIECES, [b"", b"", filler(4, 1)]),
    }


# ---- Request heads ----------------------------------------------------------

TTS = ("/stream/v1/tts?appkey=key1&token=token1&text=%E4%BD%A0%E5%A5%BD%EF%BC%8C%E4%B8%96%E7%95%8C"
       "&format=wav&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0")


def get(target=TTS, version="1.1", headers=(), end="\r\n"):
    lines = [f"GET {target} HTTP/{version}", "Host: 127.0.0.1:18080", *headers]
    return "".join(line + end for line in lines) + end


def request_head_seeds():
    long_text = "%E5%A3%B0" * 310
    return {
        "get_tts.txt": get(headers=["User-Agent: shengxia/0.1", "Accept: */*"]),
        "get_keep_alive_http10.txt": get(version="1.0", headers=["Connection: keep-alive"]),
        "get_close.txt": get(headers=["Connection: Keep-Alive, close"]),
        "pipelined.txt": get() + get("/stream/v1/tts?appkey=a&token=b&text=hi&format=mp3") +
                         get("/other", headers=["Connection: close"]),
        "content_length_then_next.txt":
            "POST /stream/v1/tts HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello" + get(),
        "content_length_repeated.txt":
            get(headers=["Content-Length: 0", "content-length:  0  "]),
        "content_length_conflict.txt": get(headers=["Content-Length: 1", "Content-Length: 2"]),
        "content_length_too_large.txt": get(headers=["Content-Length: 99999999999999999999"]),
        "content_length_not_digits.txt": get(headers=["Content-Length: -1"]),
        "transfer_encoding.txt": get(headers=["Transfer-Encoding: chunked"]),
        "bare_lf.txt": get(end="\n"),
        "mixed_line_ends_and_leading_blank_lines.txt":
            "\r\n\n" + f"GET {TTS} HTTP/1.1\nHost: h\r\nAccept: */*\n\r\n",
        "folded_header.txt": get(headers=["X-A: one", " two"]),
        "cr_inside_line.txt": f"GET {TTS} HTTP/1.1\rHost: h\r\n\r\n",
        "http2.txt": get(version="2.0"),
        "http_version_long.txt": get(version="1.10"),
        "control_in_value.txt": get(headers=["X-A: a\x01b"]),
        "unfinished.txt": get()[:-2],
        "query_plus_and_percent.txt":
            get("/stream/v1/tts?appkey=k&token=t&text=a+b%2Bc%25%zz%4&voice=siqi&&x"),
        "query_bad_values.txt":
            get("/stream/v1/tts?appkey=k&token=t&text=hi&format=ogg&sample_rate=24000"),
        "query_numbers.txt":
            get("/stream/v1/tts?appkey=k&token=t&text=hi&volume=+100&speech_rate=-500"
                "&pitch_rate=501"),
        "query_blank_text.txt": get("/stream/v1/tts?appkey=k&token=t&text=%E3%80%80+%09"),
        "query_invalid_utf8.txt": get("/stream/v1/tts?appkey=k&token=t&text=%FF%C0%80"),
        "query_long_text.txt": get(f"/stream/v1/tts?appkey=k&token=t&text={long_text}"),
        "query_missing_token.txt": get("/stream/v1/tts?appkey=k&text=hi&voice=Unknown"),
        "query_wrong_credentials.txt": get("/stream/v1/tts?appkey=fuzz-key&token=wrong&text=hi"),
        "request_line_too_long.txt": get("/" + "a" * 8200),
        "head_too_large.txt": get(headers=[f"X-Fill-{i}: " + "b" * 1000 for i in range(17)]),
    }


def write(folder, files):
    target = SEEDS / folder
    target.mkdir(parents=True, exist_ok=True)
    for name, content in files.items():
        data = content.encode("latin-1") if isinstance(content, str) else content
        (target / name).write_bytes(data)


def main():
    write("wav", wav_seeds())
    write("mp3", mp3_seeds())
    write("audio_join", join_seeds())
    write("request_head", request_head_seeds())


if __name__ == "__main__":
    main()

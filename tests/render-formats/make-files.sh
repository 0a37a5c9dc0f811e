#!/usr/bin/env bash
# Writes the format variants the renderer's format test reads (files/), each from the same source
# by sox or ffmpeg as a user's tools would write it, and beside each what an independent decoder
# makes of it: sox's 32-bit integers (.s32) for the integer encodings, and floats (.f32) for the
# floating-point and lossy ones, decoded by sox where it reads the format and by ffmpeg where it
# doesn't (MP3, Opus). The files are committed; run this only to change them (needs sox, ffmpeg).
set -euo pipefail
cd "$(dirname "$0")"
rm -rf files && mkdir files
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A twentieth of a second of two sweeps, one per channel, at 44.1 and 48 kHz (Opus runs at 48 kHz).
sox -n -r 44100 -c 2 -e floating-point -b 32 "$scratch/source.wav" synth 0.05 sine 300-3000 sine 500-6000 vol 0.7
sox -n -r 48000 -c 2 -e floating-point -b 32 "$scratch/source48.wav" synth 0.05 sine 300-3000 sine 500-6000 vol 0.7
sox "$scratch/source.wav" -c 1 "$scratch/mono.wav"

by_sox () {   # NAME SOURCE ARGUMENTS...
    local name=$1 source=$2
    shift 2
    sox "$source" "$@" "files/$name"
}

by_ffmpeg () {   # NAME SOURCE ARGUMENTS...
    local name=$1 source=$2
    shift 2
    ffmpeg -loglevel error -i "$source" "$@" "files/$name"
}

by_sox sox-u8.wav          "$scratch/source.wav" -e unsigned -b 8
by_sox sox-s16.wav         "$scratch/source.wav" -e signed -b 16
by_sox sox-s16-mono.wav    "$scratch/mono.wav"   -e signed -b 16
by_sox sox-s24.wav         "$scratch/source.wav" -e signed -b 24
by_sox sox-s32.wav         "$scratch/source.wav" -e signed -b 32
by_sox sox-f32.wav         "$scratch/source.wav" -e floating-point -b 32
by_sox sox-f64.wav         "$scratch/source.wav" -e floating-point -b 64
by_sox sox-alaw.wav        "$scratch/source.wav" -e a-law
by_sox sox-ulaw.wav        "$scratch/source.wav" -e u-law
by_sox sox-ima-adpcm.wav   "$scratch/source.wav" -e ima-adpcm
by_sox sox-ms-adpcm.wav    "$scratch/source.wav" -e ms-adpcm
by_sox sox-s16.aiff        "$scratch/source.wav" -e signed -b 16
by_sox sox-s24.aiff        "$scratch/source.wav" -e signed -b 24
by_sox sox-f32.aifc        "$scratch/source.wav" -e floating-point -b 32
by_sox sox-s16.flac        "$scratch/source.wav" -b 16
by_sox sox-s24.flac        "$scratch/source.wav" -b 24
by_sox sox-vorbis.ogg      "$scratch/source.wav"
by_sox sox-s16.w64         "$scratch/source.wav" -e signed -b 16
by_sox sox-s16.caf         "$scratch/source.wav" -e signed -b 16
by_sox sox-s16.au          "$scratch/source.wav" -e signed -b 16
by_sox sox-ulaw.au         "$scratch/source.wav" -e u-law

by_ffmpeg ffmpeg-s16.wav   "$scratch/source.wav" -c:a pcm_s16le
by_ffmpeg ffmpeg-s24.wav   "$scratch/source.wav" -c:a pcm_s24le
by_ffmpeg ffmpeg-f32.wav   "$scratch/source.wav" -c:a pcm_f32le
by_ffmpeg ffmpeg-f64.wav   "$scratch/source.wav" -c:a pcm_f64le
by_ffmpeg ffmpeg-rf64.wav  "$scratch/source.wav" -c:a pcm_s24le -rf64 always
by_ffmpeg ffmpeg-s16.w64   "$scratch/source.wav" -c:a pcm_s16le
by_ffmpeg ffmpeg-s16.aiff  "$scratch/source.wav" -c:a pcm_s16be
by_ffmpeg ffmpeg-s24.caf   "$scratch/source.wav" -c:a pcm_s24le
by_ffmpeg ffmpeg-s16.flac  "$scratch/source.wav" -c:a flac -sample_fmt s16
by_ffmpeg ffmpeg-vorbis.ogg "$scratch/source.wav" -c:a libvorbis -q:a 5
by_ffmpeg ffmpeg-mp3.mp3   "$scratch/source.wav" -c:a libmp3lame -b:a 192k
by_ffmpeg ffmpeg-opus.opus "$scratch/source48.wav" -c:a libopus -b:a 128k
by_ffmpeg ffmpeg-flac.oga  "$scratch/source.wav" -c:a flac

for file in files/*; do
    case "$file" in
        *-f32.* | *-f64.* | *vorbis* | *.aifc) sox "$file" -t f32 "$file.f32" ;;
        *.oga)                                 ;;   # Ogg FLAC, which libsndfile does not read
        *.mp3 | *.opus)                        ffmpeg -loglevel error -i "$file" -f f32le "$file.f32" ;;
        *)                                     sox "$file" -t s32 "$file.s32" ;;
    esac
done

ls files | wc -l

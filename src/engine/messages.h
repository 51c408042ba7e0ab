// Every text the library shows, as code page 932 (Shift-JIS) bytes, with its meaning.
// Each message goes out through ShowMessage (message_dispatch.h): to the host's message
// handler when one is set, else to MessageBoxA, with these bytes unchanged either way.
#pragma once

namespace orvo::messages {

// setting the cooperative level failed: 協調レベル設定失敗
inline constexpr char kCooperativeLevelFailed[] = "\x8b\xa6\x92\xb2\x83\x8c\x83x\x83\x8b\x90\xdd\x92\xe8\x8e\xb8\x94s";

// this is not a WAV file: これはWAVファイルではありません
inline constexpr char kNotWaveFile[] = "\x82\xb1\x82\xea\x82\xcdWAV\x83t\x83@\x83"
                                       "C\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

// fmt chunk not found: fmt チャンクが見つかりません
inline constexpr char kFmtChunkNotFound[] =
    "fmt \x83`\x83\x83\x83\x93\x83N\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

// reading the WAV format failed: WAVフォーマットの読み込み失敗
inline constexpr char kFormatReadFailed[] = "WAV\x83t\x83H\x81[\x83}\x83"
                                            "b\x83g\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x8e\xb8\x94s";

// linear PCM format is expected: リニアPCMフォーマットを想定しています
inline constexpr char kLinearPcmExpected[] = "\x83\x8a\x83j\x83"
                                             "APCM\x83t\x83H\x81[\x83}\x83"
                                             "b\x83g\x82\xf0\x91z\x92\xe8\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7";

// the sound source must be mono: 音源はモノラルである必要があります
inline constexpr char kMonoRequired[] = "\x89\xb9\x8c\xb9\x82\xcd\x83\x82\x83m\x83\x89\x83\x8b\x82\xc5\x82\xa0\x82\xe9"
                                        "\x95K\x97v\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7";

// data chunk not found: dataチャンクが見つかりません
inline constexpr char kDataChunkNotFound[] =
    "data\x83`\x83\x83\x83\x93\x83N\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

// cannot obtain IDirectSoundBuffer8: IDirectSoundBuffer8を取得できません
inline constexpr char kNoSoundBuffer8[] =
    "IDirectSoundBuffer8\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";

// cannot obtain IDirectSound3DBuffer8: IDirectSound3DBuffer8を取得できません
inline constexpr char kNo3DBuffer8[] =
    "IDirectSound3DBuffer8\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";

// the file cannot be opened: ファイルを開けません
inline constexpr char kCannotOpenFile[] = "\x83t\x83@\x83"
                                          "C\x83\x8b\x82\xf0\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1";

// the format is not one that is supported: 対応していないフォーマットです
inline constexpr char kFormatNotDecoded[] =
    "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x83t\x83H\x81[\x83}\x83"
    "b\x83g\x82\xc5\x82\xb7";

// the data is damaged: データが壊れています
inline constexpr char kDataDamaged[] = "\x83"
                                       "f\x81[\x83^\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";

// the sound is too large: サウンドが大きすぎます
inline constexpr char kSoundTooLarge[] = "\x83T\x83"
                                         "E\x83\x93\x83h\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7";

// The caption of the not-a-WAV-file message: a blank, "lol", a blank. Every other box has
// an empty caption.
inline constexpr char kNotWaveFileCaption[] = " lol ";
inline constexpr char kEmptyCaption[] = "";

// The messages by their public numbers (ORVOSOUNDDX_MESSAGE_... in the header).
enum Number : int {
    kCooperativeLevelFailedNumber = 1,
    kNotWaveFileNumber,
    kFmtChunkNotFoundNumber,
    kFormatReadFailedNumber,
    kLinearPcmExpectedNumber,
    kMonoRequiredNumber,
    kDataChunkNotFoundNumber,
    kNoSoundBuffer8Number,
    kNo3DBuffer8Number,
    // The messages of the loaders that take UTF-8 and wide paths and memory.
    kCannotOpenFileNumber,
    kFormatNotDecodedNumber,
    kDataDamagedNumber,
    kSoundTooLargeNumber,
    kLastMessageNumber = kSoundTooLargeNumber,
};

} // namespace orvo::messages

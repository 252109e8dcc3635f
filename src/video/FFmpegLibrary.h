/*
 * Routes every FFmpeg call of the program through function pointers looked up at run time instead
 * of linked symbols. TG_FFMPEG_FUNCTIONS is the one list of names. Functions turns it into one
 * pointer per name, and the loader file fills those pointers through dlsym. Outside that loader
 * file, each listed name is redefined below as a function-like macro that calls functions().name,
 * so ordinary call sites go through the table unchanged. The first routed call, or available(),
 * loads the libraries once. available() must say true before any call, because a pointer whose
 * symbol was not found stays null.
 */
#pragma once

// FFmpeg is loaded the first time a video is written or read, not linked: linking it would load its
// codecs' hundred-odd libraries at every start of the program, which took a fifth of a small
// mosaic's whole run. Include this header in place of FFmpeg's own: it brings their declarations and
// then routes every FFmpeg function this program calls through the loaded library, so the calls
// read as usual. Before the first call, check available().

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QString>

// Every FFmpeg function the program calls.
#define TG_FFMPEG_FUNCTIONS(X)                                                                                  \
    X(av_find_best_stream)                                                                                     \
    X(av_frame_alloc)                                                                                          \
    X(av_frame_free)                                                                                           \
    X(av_frame_get_buffer)                                                                                     \
    X(av_frame_make_writable)                                                                                  \
    X(av_frame_unref)                                                                                          \
    X(av_interleaved_write_frame)                                                                              \
    X(av_log_set_level)                                                                                        \
    X(av_opt_set)                                                                                              \
    X(av_packet_alloc)                                                                                         \
    X(av_packet_free)                                                                                          \
    X(av_packet_rescale_ts)                                                                                    \
    X(av_packet_unref)                                                                                         \
    X(av_read_frame)                                                                                           \
    X(av_seek_frame)                                                                                           \
    X(av_strerror)                                                                                             \
    X(av_write_trailer)                                                                                        \
    X(avcodec_alloc_context3)                                                                                  \
    X(avcodec_find_decoder)                                                                                    \
    X(avcodec_find_encoder_by_name)                                                                            \
    X(avcodec_flush_buffers)                                                                                   \
    X(avcodec_free_context)                                                                                    \
    X(avcodec_open2)                                                                                           \
    X(avcodec_parameters_from_context)                                                                         \
    X(avcodec_parameters_to_context)                                                                           \
    X(avcodec_receive_frame)                                                                                   \
    X(avcodec_receive_packet)                                                                                  \
    X(avcodec_send_frame)                                                                                      \
    X(avcodec_send_packet)                                                                                     \
    X(avformat_alloc_output_context2)                                                                          \
    X(avformat_close_input)                                                                                    \
    X(avformat_find_stream_info)                                                                               \
    X(avformat_free_context)                                                                                   \
    X(avformat_index_get_entries_count)                                                                        \
    X(avformat_index_get_entry)                                                                                \
    X(avformat_new_stream)                                                                                     \
    X(avformat_open_input)                                                                                     \
    X(avformat_write_header)                                                                                   \
    X(avio_closep)                                                                                             \
    X(avio_open)                                                                                               \
    X(avio_size)                                                                                               \
    X(sws_freeContext)                                                                                         \
    X(sws_getCachedContext)                                                                                    \
    X(sws_getContext)                                                                                          \
    X(sws_scale)

namespace tg::video::ffmpeg {

// Holds one pointer per listed name, each typed as decltype of the address of FFmpeg's own
// declaration. Every pointer therefore keeps the exact signature, and a call with wrong arguments
// fails to compile. Every pointer starts null and only the loader sets it.
struct Functions
{
// Expands, for instance, to decltype(&::av_frame_alloc) av_frame_alloc = nullptr; the leading ::
// names FFmpeg's global function, not the member being declared.
#define TG_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    // Adding a function takes two steps: its name in TG_FFMPEG_FUNCTIONS, which gives it a pointer
    // and a lookup, and its routing macro below. A name listed without a macro would still be
    // called under FFmpeg's own symbol rather than through the loaded pointer.
    TG_FFMPEG_FUNCTIONS(TG_FFMPEG_POINTER)
#undef TG_FFMPEG_POINTER
};

/// Loads FFmpeg's libraries once (later calls return at once). False when they or one of the
/// functions cannot be loaded; then *why says what is missing and no FFmpeg call may be made.
bool available(QString *why = nullptr);

/// The loaded functions (only after available() said true).
const Functions &functions();

} // namespace tg::video::ffmpeg

#ifndef TG_FFMPEG_LIBRARY_LOADER
// Each routed call evaluates functions(), whose table is a function-local static built on first
// use. The first call anywhere therefore loads FFmpeg, and C++ runs that first initialisation once
// even when threads race to it. A call made after available() said false goes through a pointer
// that may be null.
#define TG_FFMPEG_CALL(name) (::tg::video::ffmpeg::functions().name)
// Every macro here is variadic and function-like: av_find_best_stream(a, b, ...) becomes
// functions().av_find_best_stream(a, b, ...). Inside its own expansion the name is not expanded
// again. A bare name without a following "(", as in decltype(&::av_find_best_stream) or in
// functions().av_find_best_stream, is left alone.
#define av_find_best_stream(...) TG_FFMPEG_CALL(av_find_best_stream)(__VA_ARGS__)
#define av_frame_alloc(...) TG_FFMPEG_CALL(av_frame_alloc)(__VA_ARGS__)
#define av_frame_free(...) TG_FFMPEG_CALL(av_frame_free)(__VA_ARGS__)
#define av_frame_get_buffer(...) TG_FFMPEG_CALL(av_frame_get_buffer)(__VA_ARGS__)
#define av_frame_make_writable(...) TG_FFMPEG_CALL(av_frame_make_writable)(__VA_ARGS__)
#define av_frame_unref(...) TG_FFMPEG_CALL(av_frame_unref)(__VA_ARGS__)
#define av_interleaved_write_frame(...) TG_FFMPEG_CALL(av_interleaved_write_frame)(__VA_ARGS__)
#define av_log_set_level(...) TG_FFMPEG_CALL(av_log_set_level)(__VA_ARGS__)
#define av_opt_set(...) TG_FFMPEG_CALL(av_opt_set)(__VA_ARGS__)
#define av_packet_alloc(...) TG_FFMPEG_CALL(av_packet_alloc)(__VA_ARGS__)
#define av_packet_free(...) TG_FFMPEG_CALL(av_packet_free)(__VA_ARGS__)
#define av_packet_rescale_ts(...) TG_FFMPEG_CALL(av_packet_rescale_ts)(__VA_ARGS__)
#define av_packet_unref(...) TG_FFMPEG_CALL(av_packet_unref)(__VA_ARGS__)
#define av_read_frame(...) TG_FFMPEG_CALL(av_read_frame)(__VA_ARGS__)
#define av_seek_frame(...) TG_FFMPEG_CALL(av_seek_frame)(__VA_ARGS__)
#define av_strerror(...) TG_FFMPEG_CALL(av_strerror)(__VA_ARGS__)
#define av_write_trailer(...) TG_FFMPEG_CALL(av_write_trailer)(__VA_ARGS__)
// The libavcodec functions. The loader looks each name up in all four opened libraries in turn, so
// grouping these by prefix does not decide which library a symbol is found in.
#define avcodec_alloc_context3(...) TG_FFMPEG_CALL(avcodec_alloc_context3)(__VA_ARGS__)
#define avcodec_find_decoder(...) TG_FFMPEG_CALL(avcodec_find_decoder)(__VA_ARGS__)
#define avcodec_find_encoder_by_name(...) TG_FFMPEG_CALL(avcodec_find_encoder_by_name)(__VA_ARGS__)
#define avcodec_flush_buffers(...) TG_FFMPEG_CALL(avcodec_flush_buffers)(__VA_ARGS__)
#define avcodec_free_context(...) TG_FFMPEG_CALL(avcodec_free_context)(__VA_ARGS__)
#define avcodec_open2(...) TG_FFMPEG_CALL(avcodec_open2)(__VA_ARGS__)
#define avcodec_parameters_from_context(...) TG_FFMPEG_CALL(avcodec_parameters_from_context)(__VA_ARGS__)
#define avcodec_parameters_to_context(...) TG_FFMPEG_CALL(avcodec_parameters_to_context)(__VA_ARGS__)
#define avcodec_receive_frame(...) TG_FFMPEG_CALL(avcodec_receive_frame)(__VA_ARGS__)
#define avcodec_receive_packet(...) TG_FFMPEG_CALL(avcodec_receive_packet)(__VA_ARGS__)
#define avcodec_send_frame(...) TG_FFMPEG_CALL(avcodec_send_frame)(__VA_ARGS__)
#define avcodec_send_packet(...) TG_FFMPEG_CALL(avcodec_send_packet)(__VA_ARGS__)
// The libavformat functions, for both writing an output file and reading an input one. Each goes
// through the same table as the rest.
#define avformat_alloc_output_context2(...) TG_FFMPEG_CALL(avformat_alloc_output_context2)(__VA_ARGS__)
#define avformat_close_input(...) TG_FFMPEG_CALL(avformat_close_input)(__VA_ARGS__)
#define avformat_find_stream_info(...) TG_FFMPEG_CALL(avformat_find_stream_info)(__VA_ARGS__)
#define avformat_free_context(...) TG_FFMPEG_CALL(avformat_free_context)(__VA_ARGS__)
#define avformat_index_get_entries_count(...) TG_FFMPEG_CALL(avformat_index_get_entries_count)(__VA_ARGS__)
#define avformat_index_get_entry(...) TG_FFMPEG_CALL(avformat_index_get_entry)(__VA_ARGS__)
#define avformat_new_stream(...) TG_FFMPEG_CALL(avformat_new_stream)(__VA_ARGS__)
#define avformat_open_input(...) TG_FFMPEG_CALL(avformat_open_input)(__VA_ARGS__)
#define avformat_write_header(...) TG_FFMPEG_CALL(avformat_write_header)(__VA_ARGS__)
#define avio_closep(...) TG_FFMPEG_CALL(avio_closep)(__VA_ARGS__)
#define avio_open(...) TG_FFMPEG_CALL(avio_open)(__VA_ARGS__)
#define avio_size(...) TG_FFMPEG_CALL(avio_size)(__VA_ARGS__)
// The libswscale functions. If any listed name is found in none of the four libraries, available()
// says false and its message names the first missing one in list order. So whenever available() is
// true, every macro here calls a pointer that is set.
#define sws_freeContext(...) TG_FFMPEG_CALL(sws_freeContext)(__VA_ARGS__)
#define sws_getCachedContext(...) TG_FFMPEG_CALL(sws_getCachedContext)(__VA_ARGS__)
#define sws_getContext(...) TG_FFMPEG_CALL(sws_getContext)(__VA_ARGS__)
#define sws_scale(...) TG_FFMPEG_CALL(sws_scale)(__VA_ARGS__)
#endif

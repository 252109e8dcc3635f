/*
 * Writes and reads the program's videos through FFmpeg's libraries. AviWriter::create picks an
 * encoder by four-character code, checks the frame sides, and sets up the muxer, the encoder, one
 * reusable frame and packet, and a converter from 24-bit BGR; it then writes the header. Each
 * append converts one picture, stamps it with a running frame number and drains finished packets
 * to the muxer; close flushes the encoder, writes the trailer and closes the file. readVideoFrames
 * decodes the best video stream back into BGR24 pictures. CodecList probes every candidate once
 * with a write and read-back, and the size and code helpers build on that list and on
 * sideMultiple.
 */
#include "video/Avi.h"

#include "video/FFmpegLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>


namespace tg::video {

namespace {

// The candidates, in the order the list shows them. The pixel format is what each encoder is given; the
// uncompressed frames must be blue, green, red, the order AVI readers expect of them.
struct Candidate
{
    // Compared exactly, including the trailing blank of "DIB " and "GIF ", by candidate() and by
    // the list helpers.
    const char *fourcc;
    const char *description;
    const char *encoder;
    AVPixelFormat format;
};

// CodecList probes the candidates in this order, so the list keeps it. create refuses "GIF "
// unless the container is "gif", and CodecList probes with "avi", so GIF never enters the list.
const Candidate kCandidates[] = {
    {"MSVC", "Microsoft Video 1", "msvideo1", AV_PIX_FMT_RGB555LE},
    {"MJPG", "Motion JPEG", "mjpeg", AV_PIX_FMT_YUVJ420P},
    {"FMP4", "MPEG-4 part 2", "mpeg4", AV_PIX_FMT_YUV420P},
    {"H264", "H.264", "libx264", AV_PIX_FMT_YUV420P},
    {"FFV1", "FFV1 lossless", "ffv1", AV_PIX_FMT_BGR0},
    {"DIB ", "Uncompressed 24-bit", "rawvideo", AV_PIX_FMT_BGR24},
    // Only for animated GIF files, not for AVI.
    {"GIF ", "Animated GIF", "gif", AV_PIX_FMT_RGB8},
};

// Linear, case-sensitive search, so "dib" finds nothing. The returned pointer points into the
// static table and stays valid for the whole run.
const Candidate *candidate(const QString &fourcc)
{
    for (const Candidate &c : kCandidates)
        if (fourcc == QLatin1String(c.fourcc))
            return &c;
    return nullptr;
}

// The zeroed buffer keeps the text terminated; av_strerror turns a negative FFmpeg code into
// readable text.
QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// These deleters let unique_ptr free FFmpeg objects with their own free functions. Those functions
// take a pointer to the pointer, so each receives its local copy and nulls only that.
struct FrameDeleter
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct CodecDeleter
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct ScaleDeleter
{
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};

} // namespace

// format is a raw pointer freed by ~Impl; codec, scale, frame and packet free themselves. next is
// both the pts of the coming frame and the count of frames handed to the encoder. headerWritten
// tells the destructor that the file needs finishing, and closed makes close a one-time step and
// makes append refuse.
struct AviWriter::Impl
{
    AVFormatContext *format = nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    AVStream *stream = nullptr;
    std::unique_ptr<SwsContext, ScaleDeleter> scale;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    QSize size;
    int64_t next = 0;
    bool headerWritten = false;
    bool closed = false;

    ~Impl()
    {
        // Also runs when create fails partway, so a half-built context is freed. pb is closed only
        // if avio_open got that far.
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Hands what the encoder has ready to the muxer.
    Status drain()
    {
        while (true) {
            // Loops until the encoder wants more input (EAGAIN) or is fully flushed (EOF). Each
            // packet is rescaled from the codec's 1/fps time base to the stream's, which the muxer
            // may have changed in write_header, and is tagged with the one stream's index.
            const int rc = avcodec_receive_packet(codec.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return Status::ok();
            if (rc < 0)
                return Status::error(QStringLiteral("the compressor failed: %1").arg(ffmpegError(rc)));
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet.get());
            av_packet_unref(packet.get());
            if (written < 0)
                return Status::error(QStringLiteral("the video cannot be written: %1").arg(ffmpegError(written)));
        }
    }
};

AviWriter::AviWriter(std::unique_ptr<Impl> impl) : m(std::move(impl))
{
}

AviWriter::~AviWriter()
{
    // A writer whose header went out but that was never closed still gets its trailer here; the
    // result is dropped because a destructor cannot report it.
    if (m && m->headerWritten && !m->closed)
        (void)close();
}

Result<std::unique_ptr<AviWriter>> AviWriter::create(const QString &path, const QString &fourcc, QSize size,
                                                      int framesPerSecond, const char *container)
{
    const Candidate *c = candidate(fourcc);
    // The code must be a candidate, and "GIF " must go with the "gif" container and with no other:
    // "GIF " with "avi" is refused, and so is "MJPG" with "gif".
    if (!c || (fourcc == QLatin1String("GIF ")) != (QLatin1String(container) == QLatin1String("gif")))
        return Status::error(QStringLiteral("\"%1\" is not a compressor of this program").arg(fourcc));
    if (QString why; !ffmpeg::available(&why))
        return Status::error(QStringLiteral("the video cannot be made: %1").arg(why));
    const AVCodec *encoder = avcodec_find_encoder_by_name(c->encoder);
    if (!encoder)
        return Status::error(QStringLiteral("the compressor %1 (%2) is not installed").arg(fourcc, c->description));
    const int multiple = sideMultiple(fourcc);
    // Example: 402 x 226 with MSVC fails because 402 % 4 = 2, and the message asks for multiples
    // of 4, from 4 to 16384; DIB takes any side from 4 to 16384.
    if (size.width() < 4 || size.height() < 4 || size.width() > 16384 || size.height() > 16384 ||
        size.width() % multiple || size.height() % multiple)
        return Status::error(QStringLiteral("a video frame of %1 x %2 pixels cannot be written with %3; the sides "
                                            "must be %4from 4 to 16384")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(QString::fromLatin1(c->description))
                                 .arg(multiple == 4   ? QStringLiteral("multiples of 4, ")
                                      : multiple == 2 ? QStringLiteral("even, ")
                                                      : QString()));

    // Every early return from here destroys m, and ~Impl releases whatever was already allocated.
    auto m = std::make_unique<Impl>();
    m->size = size;
    const QByteArray name = QFile::encodeName(path);
    // container names the muxer; the path is encoded as the file system expects.
    int rc = avformat_alloc_output_context2(&m->format, nullptr, container, name.constData());
    if (rc < 0 || !m->format)
        return Status::error(QStringLiteral("the video cannot be made: %1").arg(ffmpegError(rc)));
    m->stream = avformat_new_stream(m->format, nullptr);
    m->codec.reset(avcodec_alloc_context3(encoder));
    m->frame.reset(av_frame_alloc());
    m->packet.reset(av_packet_alloc());
    if (!m->stream || !m->codec || !m->frame || !m->packet)
        return Status::error(QStringLiteral("the video cannot be made: out of memory"));

    AVCodecContext *ctx = m->codec.get();
    ctx->width = size.width();
    ctx->height = size.height();
    // One tick per frame, so pts n means n / fps seconds: at 25 fps, frame 50 sits at 2 s.
    ctx->time_base = AVRational{1, framesPerSecond};
    ctx->framerate = AVRational{framesPerSecond, 1};
    ctx->pix_fmt = c->format;
    // Inter-frame encoders get a key frame at least every 12 frames.
    ctx->gop_size = 12;
    if (encoder->id == AV_CODEC_ID_MJPEG || encoder->id == AV_CODEC_ID_MPEG4) {
        // A fixed, good quality instead of a bit rate the pictures would have to fit.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality is in lambda units; this sets quantiser 3.
        ctx->global_quality = FF_QP2LAMBDA * 3;
    }
    if (encoder->id == AV_CODEC_ID_MJPEG)
        ctx->color_range = AVCOL_RANGE_JPEG;
    if (encoder->id == AV_CODEC_ID_H264) {
        // libx264's private options; their return codes are not checked.
        av_opt_set(ctx->priv_data, "preset", "medium", 0);
        av_opt_set(ctx->priv_data, "crf", "20", 0);
    }
    // Containers such as MP4 want the codec headers as extradata instead of in the stream.
    if (m->format->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(ctx, encoder, nullptr);
    if (rc < 0)
        return Status::error(QStringLiteral("the compressor %1 cannot be started: %2").arg(fourcc, ffmpegError(rc)));
    // Must follow avcodec_open2, since opening the encoder fills in the extradata that the muxer
    // writes in the header.
    rc = avcodec_parameters_from_context(m->stream->codecpar, ctx);
    if (rc < 0)
        return Status::error(QStringLiteral("the video cannot be made: %1").arg(ffmpegError(rc)));
    m->stream->time_base = ctx->time_base;
    m->stream->avg_frame_rate = ctx->framerate;

    m->frame->format = ctx->pix_fmt;
    m->frame->width = ctx->width;
    m->frame->height = ctx->height;
    // The single frame buffer that every append reuses; alignment 0 lets FFmpeg choose.
    if ((rc = av_frame_get_buffer(m->frame.get(), 0)) < 0)
        return Status::error(QStringLiteral("the video cannot be made: %1").arg(ffmpegError(rc)));
    // The few colours of a GIF are found by error diffusion, so gradients do not band.
    const int dither = ctx->pix_fmt == AV_PIX_FMT_RGB8 ? SWS_ERROR_DIFFUSION : 0;
    // Converts colour only, with both sizes the same, from the BGR24 rows append passes to the
    // encoder's format. Full chroma interpolation keeps colour edges sharp before subsampling.
    m->scale.reset(sws_getContext(ctx->width, ctx->height, AV_PIX_FMT_BGR24, ctx->width, ctx->height, ctx->pix_fmt,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | dither, nullptr, nullptr,
                                  nullptr));
    if (!m->scale)
        return Status::error(QStringLiteral("the video frames cannot be converted for %1").arg(fourcc));

    // The file is opened only once the encoder and converter stand, so failures before this point
    // leave no file behind.
    rc = avio_open(&m->format->pb, name.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return Status::error(QStringLiteral("%1 cannot be written: %2").arg(path, ffmpegError(rc)));
    rc = avformat_write_header(m->format, nullptr);
    if (rc < 0)
        return Status::error(QStringLiteral("%1 cannot be written: %2").arg(path, ffmpegError(rc)));
    // From now on, destroying the writer finishes the file.
    m->headerWritten = true;
    return std::unique_ptr<AviWriter>(new AviWriter(std::move(m)));
}

Status AviWriter::append(const raster::Picture &picture)
{
    if (m->closed)
        return Status::error(QStringLiteral("the video is already closed"));
    if (picture.width() != m->size.width() || picture.height() != m->size.height())
        return Status::error(QStringLiteral("a frame of %1 x %2 pixels does not fit a video of %3 x %4")
                                 .arg(picture.width())
                                 .arg(picture.height())
                                 .arg(m->size.width())
                                 .arg(m->size.height()));
    // The encoder may still hold a reference to the last buffer; if so, a fresh one is made so
    // that frame is not overwritten.
    int rc = av_frame_make_writable(m->frame.get());
    if (rc < 0)
        return Status::error(QStringLiteral("the video frame cannot be made: %1").arg(ffmpegError(rc)));
    // One packed plane: sws_scale reads picture.height() rows, rowBytes apart, starting at row 0.
    const uint8_t *source[1] = {picture.row(0)};
    const int stride[1] = {int(picture.rowBytes())};
    sws_scale(m->scale.get(), source, stride, 0, picture.height(), m->frame->data, m->frame->linesize);
    // The third append gets pts 2, and next becomes 3.
    m->frame->pts = m->next++;
    rc = avcodec_send_frame(m->codec.get(), m->frame.get());
    if (rc < 0)
        return Status::error(QStringLiteral("the compressor failed: %1").arg(ffmpegError(rc)));
    return m->drain();
}

Status AviWriter::close()
{
    if (m->closed)
        return Status::ok();
    // Set first, so a second call and the destructor do nothing, even when this close fails.
    m->closed = true;
    Status status = Status::ok();
    // A null frame starts draining, so encoders that hold frames back (H.264, B-frames) give them
    // up in drain.
    int rc = avcodec_send_frame(m->codec.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        status = Status::error(QStringLiteral("the compressor failed: %1").arg(ffmpegError(rc)));
    if (status)
        status = m->drain();
    // The trailer and index are written even after a failed flush, so the file is as complete as
    // it can be. Only the first error is reported.
    rc = av_write_trailer(m->format);
    if (rc < 0 && status)
        status = Status::error(QStringLiteral("the video cannot be finished: %1").arg(ffmpegError(rc)));
    // avio_closep also nulls pb, so ~Impl does not close it a second time.
    rc = avio_closep(&m->format->pb);
    if (rc < 0 && status)
        status = Status::error(QStringLiteral("the video cannot be finished: %1").arg(ffmpegError(rc)));
    return status;
}

int AviWriter::framesWritten() const
{
    // Frames sent to the encoder, which may be more than the packets written so far.
    return int(m->next);
}

QSize AviWriter::size() const
{
    return m->size;
}

// Opens the file, finds the best video stream and its decoder, and checks the size. Packets of
// that stream are then fed in while take() pulls decoded frames and numbers them from 0. Example:
// first 2, count 3 keeps frames 2, 3 and 4, and reading stops once the fifth frame has decoded.
Result<std::vector<raster::Picture>> readVideoFrames(const QString &path, int first, int count, VideoFacts *facts)
{
    if (QString why; !ffmpeg::available(&why))
        return Status::error(QStringLiteral("%1 cannot be read: %2").arg(path, why));
    AVFormatContext *format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int rc = avformat_open_input(&format, name.constData(), nullptr, nullptr);
    if (rc < 0)
        return Status::error(QStringLiteral("%1 cannot be read: %2").arg(path, ffmpegError(rc)));
    // Holds a reference to format and closes the input on every return. Because it is declared
    // before codec, frame and packet, those are freed first.
    struct CloseInput
    {
        AVFormatContext *&f;
        ~CloseInput() { avformat_close_input(&f); }
    } closeInput{format};
    if ((rc = avformat_find_stream_info(format, nullptr)) < 0)
        return Status::error(QStringLiteral("%1 is no video: %2").arg(path, ffmpegError(rc)));
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return Status::error(QStringLiteral("%1 holds no video stream").arg(path));
    AVStream *stream = format->streams[index];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return Status::error(QStringLiteral("%1: its frames cannot be decoded here").arg(path));
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        (rc = avcodec_open2(codec.get(), decoder, nullptr)) < 0)
        return Status::error(QStringLiteral("%1: its frames cannot be decoded here").arg(path));
    // The same side limit as the writer, which also rejects streams whose size is unknown (0).
    if (codec->width <= 0 || codec->height <= 0 || codec->width > 16384 || codec->height > 16384)
        return Status::error(QStringLiteral("%1: the frames have no sensible size").arg(path));
    if (facts) {
        facts->size = QSize(codec->width, codec->height);
        // avg_frame_rate has a zero numerator when the container does not know it; r_frame_rate
        // stands in then.
        facts->framesPerSecond = av_q2d(stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate);
        facts->codecName = QString::fromLatin1(decoder->name);
    }

    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<SwsContext, ScaleDeleter> scale;
    std::vector<raster::Picture> frames;
    int decoded = 0;
    // Returns false to stop reading, either when no converter can be made or when the last wanted
    // frame has decoded. It returns true when the decoder needs more input.
    const auto take = [&]() -> bool {
        while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            const int number = decoded++;
            if (number >= first && (count < 0 || number < first + count)) {
                raster::Picture p;
                p.allocate(frame->width, frame->height);
                // The cached context is reused while size and format stay the same, and is
                // replaced otherwise. release and reset pass ownership through the call.
                scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height,
                                                 AVPixelFormat(frame->format), frame->width, frame->height,
                                                 AV_PIX_FMT_BGR24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                                 nullptr, nullptr, nullptr));
                if (!scale)
                    return false;
                uint8_t *target[1] = {p.row(0)};
                const int stride[1] = {int(p.rowBytes())};
                sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, target, stride);
                frames.push_back(std::move(p));
            }
            av_frame_unref(frame.get());
            // decoded has counted up to first + count, so the wanted range is done; with count < 0
            // this never stops.
            if (count >= 0 && decoded >= first + count)
                return false;
        }
        return true;
    };
    bool more = true;
    while (more && av_read_frame(format, packet.get()) >= 0) {
        // Packets of other streams are skipped, and so are packets the decoder refuses, so damaged
        // data loses frames without ending the read. Any av_read_frame error, end of file
        // included, ends the loop.
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            more = take();
        av_packet_unref(packet.get());
    }
    if (more) {
        // Only when reading was not stopped early: the null packet flushes the decoder so frames
        // it held back come out. Errors are ignored here, and whatever decoded is returned.
        avcodec_send_packet(codec.get(), nullptr);
        take();
    }
    return frames;
}

// Built once, under std::call_once, so concurrent first calls wait for one probe. The list is
// empty when FFmpeg is missing or no temporary folder can be made. Each candidate writes three 64
// x 48 AVI frames, which are multiples of 4 for every size rule, and is listed only if three
// frames of that size decode back.
const std::vector<Compressor> &CodecList()
{
    static std::vector<Compressor> list;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!ffmpeg::available())
            return; // no compressor at all
        // Silences FFmpeg logging for the rest of the process, not just for the probe.
        av_log_set_level(AV_LOG_QUIET);
        QTemporaryDir dir;
        if (!dir.isValid())
            return;
        raster::Picture frame(64, 48, raster::Rgb{200, 120, 40});
        for (const Candidate &c : kCandidates) {
            const QString path = dir.filePath(QStringLiteral("probe-%1.avi").arg(QString::fromLatin1(c.encoder)));
            auto writer = AviWriter::create(path, QString::fromLatin1(c.fourcc), QSize(64, 48));
            if (!writer)
                continue;
            bool ok = true;
            for (int k = 0; k < 3 && ok; ++k) {
                // Before each append one more pixel changes (k, k), so the three frames differ;
                // the changes accumulate.
                frame.setPixel(k, k, raster::Rgb{uint8_t(40 * k), 10, 250});
                ok = bool((*writer)->append(frame));
            }
            ok = ok && bool((*writer)->close());
            // The writer is destroyed before reading so the file is fully closed.
            writer->reset();
            // An error with an empty message only makes the check below fail.
            auto back = ok ? readVideoFrames(path) : Result<std::vector<raster::Picture>>(Status::error(QString()));
            if (back && back->size() == 3 && back->front().width() == 64 && back->front().height() == 48)
                list.push_back({QString::fromLatin1(c.fourcc), QString::fromLatin1(c.description)});
        }
    });
    return list;
}

int sideMultiple(const QString &fourcc)
{
    if (fourcc == QLatin1String("MSVC"))
        return 4;
    if (fourcc == QLatin1String("DIB ") || fourcc == QLatin1String("FFV1") || fourcc == QLatin1String("GIF "))
        return 1;
    // Any other code, unknown ones included, gets 2.
    return 2;
}

QString listedFourcc(const QString &code)
{
    // "dib" trims to "dib", which matches the trimmed "DIB" ignoring case, so "DIB " is returned.
    // An empty list gives empty for every code.
    const QString wanted = code.trimmed();
    for (const Compressor &c : CodecList())
        if (c.fourcc.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return c.fourcc;
    return {};
}

QSize sizeForCompressor(QSize size, const QString &fourcc)
{
    const int multiple = sideMultiple(fourcc);
    // Integer division rounds down: 600 x 338 becomes 600 x 336 with MSVC and stays as it is with
    // DIB. A side smaller than the multiple becomes 0.
    return {size.width() / multiple * multiple, size.height() / multiple * multiple};
}

int codecIndex(const QString &fourcc)
{
    const auto &list = CodecList();
    // Exact match, so "DIB" without its blank gives -1; listedFourcc normalises first.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].fourcc == fourcc)
            return int(i);
    return -1;
}

} // namespace tg::video

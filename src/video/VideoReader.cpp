#include "video/VideoReader.h"

#include "video/FFmpegLibrary.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace tg::video {

namespace {

// More packets than any video of this program holds; a file that claims more is not read further.
constexpr size_t kMaxPackets = 20'000'000;

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

QString twoDigits(int64_t v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QString secs2str(MediaTime time)
{
    const int64_t c = std::max<MediaTime>(0, time) / 100000;
    const int64_t s = c / 100;
    const int64_t m = s / 60;
    return twoDigits(m % 60) + QLatin1Char('.') + twoDigits(s % 60) + QLatin1Char(',') + twoDigits(c % 100);
}

struct VideoReader::Impl
{
    // One packet of the video stream, in the order they are decoded.
    struct Entry
    {
        int64_t ts;
        bool key;
    };

    QString path;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwsContext *scale = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int streamIndex = -1;
    std::vector<Entry> entries;
    double fps = 25;
    QSize size;
    QString damage;

    // Decoding state: the number the next frame out of the decoder carries (-1: unknown, seek first).
    int nextOut = 0;
    bool inputEnded = false;
    bool pending = false; // `frame` holds a decoded frame not handed out yet (numbered nextOut - 1)
    int current = -1;
    raster::Picture currentPicture;
    int requested = -1; // the frame asked for last, whether it decoded or not
    int seeks = 0;

    ~Impl() { closeInput(); }

    void closeInput()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scale);
        scale = nullptr;
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    Status openInput()
    {
        closeInput();
        const QByteArray name = QFile::encodeName(path);
        int rc = avformat_open_input(&format, name.constData(), nullptr, nullptr);
        if (rc < 0)
            return Status::error(QStringLiteral("%1 cannot be read: %2").arg(path, ffmpegError(rc)));
        if ((rc = avformat_find_stream_info(format, nullptr)) < 0)
            return Status::error(QStringLiteral("%1 is no video: %2").arg(path, ffmpegError(rc)));
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (streamIndex < 0)
            return Status::error(QStringLiteral("%1 holds no video stream").arg(path));
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (int(i) != streamIndex)
                format->streams[i]->discard = AVDISCARD_ALL;
        const AVStream *stream = format->streams[streamIndex];
        const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder)
            return Status::error(QStringLiteral("%1: its frames cannot be decoded here").arg(path));
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0)
            return Status::error(QStringLiteral("%1: its frames cannot be decoded here").arg(path));
        // Slice threads only: frame threads would hold frames back and add nothing at the player's rates.
        codec->thread_count = 0;
        codec->thread_type = FF_THREAD_SLICE;
        if ((rc = avcodec_open2(codec, decoder, nullptr)) < 0)
            return Status::error(QStringLiteral("%1: its frames cannot be decoded here: %2").arg(path, ffmpegError(rc)));
        if (codec->width <= 0 || codec->height <= 0 || codec->width > 16384 || codec->height > 16384)
            return Status::error(QStringLiteral("%1: the frames have no sensible size").arg(path));
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet)
            return Status::error(QStringLiteral("%1 cannot be read: out of memory").arg(path));
        nextOut = 0;
        inputEnded = false;
        pending = false;
        return Status::ok();
    }

    AVStream *stream() const { return format->streams[streamIndex]; }

    // Where every packet lies: the file's own index when it is complete, else one pass over the packets.
    void learnPackets()
    {
        AVStream *st = stream();
        const int64_t promised = st->nb_frames;
        const int indexed = avformat_index_get_entries_count(st);
        const int64_t fileSize = format->pb ? avio_size(format->pb) : -1;
        if (indexed > 0 && indexed == promised && fileSize > 0) {
            std::vector<Entry> list;
            list.reserve(size_t(indexed));
            bool sound = true;
            for (int i = 0; i < indexed && sound; ++i) {
                const AVIndexEntry *e = avformat_index_get_entry(st, i);
                sound = e && e->pos + e->size <= fileSize && (list.empty() || e->timestamp > list.back().ts);
                if (sound)
                    list.push_back({e->timestamp, (e->flags & AVINDEX_KEYFRAME) != 0});
            }
            if (sound) {
                entries = std::move(list);
                return;
            }
        }

        int cut = 0;
        int64_t last = AV_NOPTS_VALUE;
        while (entries.size() < kMaxPackets && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == streamIndex) {
                int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                if (ts == AV_NOPTS_VALUE || (last != AV_NOPTS_VALUE && ts <= last))
                    ts = last == AV_NOPTS_VALUE ? 0 : last + 1;
                if (packet->flags & AV_PKT_FLAG_CORRUPT)
                    ++cut;
                else {
                    entries.push_back({ts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
                    last = ts;
                }
            }
            av_packet_unref(packet);
        }
        if (promised > int64_t(entries.size()))
            damage = QStringLiteral("the file ends after %1 of its %2 frames; the rest is damaged")
                         .arg(entries.size())
                         .arg(promised);
        else if (cut > 0)
            damage = QStringLiteral("the last frame is cut off; the file is damaged");
        // Without an index the AVI reader calls every packet a key frame. Then only the first is taken as one,
        // and the others become key frames as the decoder finds them.
        if (std::all_of(entries.begin(), entries.end(), [](const Entry &e) { return e.key; }))
            for (Entry &e : entries)
                e.key = false;
        if (!entries.empty())
            entries.front().key = true; // decoding starts there whatever the flag says
        nextOut = -1;                   // at the end of the file: the first frame needs a seek
    }

    int entryOf(int64_t ts) const
    {
        const auto it = std::lower_bound(entries.begin(), entries.end(), ts,
                                         [](const Entry &e, int64_t t) { return e.ts < t; });
        return it != entries.end() && it->ts == ts ? int(it - entries.begin()) : -1;
    }

    int keyAtOrBefore(int n) const
    {
        for (int k = n; k > 0; --k)
            if (entries[size_t(k)].key)
                return k;
        return 0;
    }

    // Puts the decoder right before the key frame at or before n. The stream is sought by its timestamps;
    // when the demuxer lands anywhere but on a key frame at or before n, the file is read from the start.
    Status seekTo(int n)
    {
        ++seeks;
        const int k = keyAtOrBefore(n);
        const bool sought = av_seek_frame(format, streamIndex, entries[size_t(k)].ts, AVSEEK_FLAG_BACKWARD) >= 0;
        avcodec_flush_buffers(codec);
        pending = false;
        inputEnded = false;
        nextOut = -1;
        if (sought) {
            // Read up to the first packet that is a known key frame at or before n.
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index != streamIndex) {
                    av_packet_unref(packet);
                    continue;
                }
                const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                const int at = ts == AV_NOPTS_VALUE ? -1 : entryOf(ts);
                if (at < 0 || at > n) {
                    av_packet_unref(packet);
                    break;
                }
                if (entries[size_t(at)].key) {
                    nextOut = at;
                    const int rc = avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                    if (rc < 0 && rc != AVERROR(EAGAIN))
                        nextOut = -1;
                    break;
                }
                av_packet_unref(packet);
            }
        }
        if (nextOut >= 0)
            return Status::ok();
        // From the start, on a fresh input.
        if (Status s = openInput(); !s)
            return s;
        nextOut = 0;
        return Status::ok();
    }

    Result<raster::Picture> convert()
    {
        raster::Picture p;
        p.allocate(frame->width, frame->height);
        scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_BGR24,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (!scale)
            return Status::error(QStringLiteral("the frames of %1 cannot be converted").arg(path));
        uint8_t *target[1] = {p.row(0)};
        const int stride[1] = {int(p.rowBytes())};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, target, stride);
        return p;
    }

    Status damaged(int n) const
    {
        return Status::error(QStringLiteral("frame %1 of %2 does not decode; the file is damaged").arg(n).arg(path));
    }

    // Decodes forward until frame n comes out. nextOut <= n on entry.
    Result<raster::Picture> decodeTo(int n)
    {
        while (true) {
            if (!pending) {
                const int rc = avcodec_receive_frame(codec, frame);
                if (rc == AVERROR(EAGAIN)) {
                    if (inputEnded) // a decoder that wants input after the end: nothing more comes
                        return giveUp(n);
                    if (av_read_frame(format, packet) < 0) {
                        inputEnded = true;
                        avcodec_send_packet(codec, nullptr);
                        continue;
                    }
                    if (packet->stream_index == streamIndex && !(packet->flags & AV_PKT_FLAG_CORRUPT))
                        avcodec_send_packet(codec, packet); // a packet that does not decode is passed over
                    av_packet_unref(packet);
                    continue;
                }
                if (rc < 0)
                    return giveUp(n);
                if (frame->key_frame && nextOut >= 0 && nextOut < int(entries.size()))
                    entries[size_t(nextOut)].key = true;
                ++nextOut;
            }
            const int number = nextOut - 1;
            if (number < n) {
                pending = false;
                av_frame_unref(frame);
                continue;
            }
            if (number > n) { // frame n never came out: keep the later one for the next request
                pending = true;
                return damaged(n);
            }
            pending = false;
            Result<raster::Picture> picture = convert();
            av_frame_unref(frame);
            if (picture) {
                current = n;
                currentPicture = *picture;
            }
            return picture;
        }
    }

    Status giveUp(int n)
    {
        nextOut = -1; // the decoder is drained: the next request seeks
        return damaged(n);
    }
};

VideoReader::VideoReader(std::unique_ptr<Impl> impl) : m(std::move(impl))
{
}

VideoReader::~VideoReader() = default;

Result<std::unique_ptr<VideoReader>> VideoReader::open(const QString &path)
{
    if (QString why; !ffmpeg::available(&why))
        return Status::error(QStringLiteral("%1 cannot be read: %2").arg(path, why));
    av_log_set_level(AV_LOG_QUIET);
    auto m = std::make_unique<Impl>();
    m->path = path;
    if (Status s = m->openInput(); !s)
        return s;
    const AVStream *st = m->stream();
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) <= 1000)
        m->fps = av_q2d(rate);
    m->size = QSize(m->codec->width, m->codec->height);
    m->learnPackets();
    if (m->entries.empty())
        return Status::error(QStringLiteral("%1 holds no frame that can be read").arg(path));
    return std::unique_ptr<VideoReader>(new VideoReader(std::move(m)));
}

QString VideoReader::path() const
{
    return m->path;
}

int VideoReader::frameCount() const
{
    return int(m->entries.size());
}

double VideoReader::framesPerSecond() const
{
    return m->fps;
}

QSize VideoReader::size() const
{
    return m->size;
}

MediaTime VideoReader::duration() const
{
    return MediaTime(double(frameCount()) * double(kMediaTimePerSecond) / m->fps + 0.5);
}

QString VideoReader::damage() const
{
    return m->damage;
}

Result<raster::Picture> VideoReader::frame(int n)
{
    if (n < 0 || n >= frameCount())
        return Status::error(QStringLiteral("%1 has no frame %2").arg(m->path).arg(n));
    m->requested = n;
    if (n == m->current)
        return m->currentPicture;
    // Going on from where the decoder is, unless n lies behind it or past a key frame it would skip to.
    const bool forward = m->nextOut >= 0 && m->nextOut - (m->pending ? 1 : 0) <= n && m->keyAtOrBefore(n) <= m->nextOut;
    if (!forward)
        if (Status s = m->seekTo(n); !s)
            return s;
    return m->decodeTo(n);
}

Result<raster::Picture> VideoReader::nextFrame()
{
    return frame(m->requested + 1);
}

int VideoReader::current() const
{
    return m->current;
}

int VideoReader::seekCount() const
{
    return m->seeks;
}

} // namespace tg::video

#include "bench/Benchmark.h"
#include "engine/history/HistoryEntry.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/util/TextUtils.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"

#include <QJsonDocument>

#include <cmath>
#include <lz4.h>
#include <memory>
#include <vector>

namespace {

constexpr int Runs = 15;
constexpr int Strokes = 20;
constexpr int PointsPerStroke = 400;

/// A full batch of long pen strokes, the largest thing a member sends in one go.
std::vector<std::unique_ptr<HistoryEntry>> strokeBatch()
{
    std::vector<std::unique_ptr<HistoryEntry>> entries;
    for (int stroke = 0; stroke < Strokes; ++stroke) {
        DrawLine line;
        line.set_layerid("3f6c2a9e0b7d4e1f8a5c6b2d9e0f1a3b");
        line.set_penid(std::to_string(1000 + stroke % 4));
        line.set_randomseed(stroke * 7919);
        for (int point = 0; point < PointsPerStroke; ++point) {
            DrawPoint *drawn = line.add_points();
            drawn->set_x(float(100 + point * 2.37 + stroke * 11));
            drawn->set_y(float(500 + 180 * std::sin(point / 37.0 + stroke)));
            drawn->set_pressure(float(40 + 30 * std::sin(point / 13.0)));
        }
        PaintMsg paint;
        paint.set_userid(42);
        paint.set_key(2);
        *paint.mutable_msg() = packMessage(line);
        entries.push_back(std::make_unique<HistoryEntry>(PixelRect(), stroke, packMessage(paint)));
        entries.back()->sendNumber = 500 + stroke;
    }
    return entries;
}

void release(QList<QByteArray *> &frames)
{
    qDeleteAll(frames);
    frames.clear();
}

void run()
{
    const auto entries = strokeBatch();
    QList<HistoryEntry *> batch;
    for (const auto &entry : entries)
        batch << entry.get();
    const QList<PendingBrush> brushes{PendingBrush()};

    QList<QByteArray *> frames = buildPaintFrames(brushes, batch);
    qint64 frameBytes = 0;
    for (const QByteArray *frame : frames)
        frameBytes += frame->size();
    QByteArray payload;
    QList<QByteArray> texts;
    {
        PaintChunkAssembler assembler;
        for (const QByteArray *frame : frames) {
            const std::unique_ptr<WebSocketDataEntity> envelope(
                TeamMessageCodec::decode(frame->constData(), frame->size() - 4));
            texts << QJsonDocument(QJsonObject{{"data", envelope->data}}).toJson(QJsonDocument::Compact);
            payload = assembler.addChunk(fromBase64String(envelope->data.value("data").toString()), 1);
        }
    }
    qint64 textBytes = 0;
    for (const QByteArray &text : texts)
        textBytes += text.size();
    printFigure("paint payload of 20 strokes of 400 points", payload.size() / 1e3, "KB");
    printFigure("in frames", frames.size(), "frames");
    printFigure("frame bytes / payload bytes", double(frameBytes) / payload.size(), "x");

    release(frames);
    const double encodeSeconds = medianSeconds(Runs, [&] {
        frames = buildPaintFrames(brushes, batch);
        release(frames);
    });
    frames = buildPaintFrames(brushes, batch);
    const double decodeSeconds = medianSeconds(Runs, [&] {
        PaintChunkAssembler assembler;
        QByteArray whole;
        for (const QByteArray *frame : frames) {
            const std::unique_ptr<WebSocketDataEntity> envelope(
                TeamMessageCodec::decode(frame->constData(), frame->size() - 4));
            whole = assembler.addChunk(fromBase64String(envelope->data.value("data").toString()), 1);
        }
        if (parseAnyFromBytes(whole.constData(), whole.size()).type_url().empty())
            qFatal("The batch did not come back");
    });
    release(frames);

    // What liblz4 alone does with the same envelope texts, one block each, as the frames hold them.
    std::vector<QByteArray> blocks;
    for (const QByteArray &text : texts)
        blocks.emplace_back(LZ4_compressBound(text.size()), '\0');
    std::vector<int> blockSizes(texts.size());
    const double compressSeconds = medianSeconds(Runs, [&] {
        for (int index = 0; index < texts.size(); ++index)
            blockSizes[index] = LZ4_compress_fast(texts[index].constData(), blocks[index].data(), texts[index].size(),
                                                  blocks[index].size(), 1);
    });
    std::vector<QByteArray> unpacked;
    for (const QByteArray &text : texts)
        unpacked.emplace_back(text.size(), '\0');
    const double decompressSeconds = medianSeconds(Runs, [&] {
        for (int index = 0; index < texts.size(); ++index)
            LZ4_decompress_safe(blocks[index].constData(), unpacked[index].data(), blockSizes[index],
                                unpacked[index].size());
    });

    const double encodeRate = payload.size() / encodeSeconds;
    const double decodeRate = payload.size() / decodeSeconds;
    printFigure("build the frames of the batch (payload)", encodeRate / Megabyte, "MB/s");
    printFigure("decode and reassemble the frames (payload)", decodeRate / Megabyte, "MB/s");
    printFigure("raw LZ4 compress of the envelope texts, one thread", textBytes / compressSeconds / Megabyte, "MB/s");
    printFigure("raw LZ4 decompress of the envelope texts, one thread", textBytes / decompressSeconds / Megabyte,
                "MB/s");
    // The frames' own LZ4 work is that of the raw figures; the rest is protobuf, Base64 and JSON.
    printFigure("share of building spent in LZ4 compress", 100 * compressSeconds / encodeSeconds, "%");
    printFigure("share of decoding spent in LZ4 decompress", 100 * decompressSeconds / decodeSeconds, "%");
}

const Benchmark benchmark("room-frames", Benchmark::Cpu, run);

} // namespace

#include "session/UndoHistory.h"

#include <QSet>
#include <algorithm>
#include <cstring>

namespace tg::session {

namespace {

// Controls that say what happens around a run, never what the run makes.
bool aroundTheRun(const QString &name)
{
    static const QSet<QString> names = {
        QStringLiteral("Automatic"),   QStringLiteral("AutoSave"),     QStringLiteral("CBFolder"),
        QStringLiteral("CBAutoLoad"),  QStringLiteral("VideoSizeBox"), QStringLiteral("CodecBox"),
        QStringLiteral("ShowPreview"), QStringLiteral("TrialRun"),     QStringLiteral("CBOpenPlayer"),
    };
    return names.contains(name);
}

} // namespace

bool ControlSnapshot::makesTheSameResultAs(const ControlSnapshot &other) const
{
    if (strokes != other.strokes || source != other.source)
        return false;
    auto a = controls.begin();
    auto b = other.controls.begin();
    // Both lists are made by walking the same model, so they are in the same order.
    for (;;) {
        while (a != controls.end() && aroundTheRun(a->name))
            ++a;
        while (b != other.controls.end() && aroundTheRun(b->name))
            ++b;
        if (a == controls.end() || b == other.controls.end())
            return a == controls.end() && b == other.controls.end();
        if (!(*a == *b))
            return false;
        ++a;
        ++b;
    }
}

KeptResult::KeptResult(raster::Picture picture, ControlSnapshot madeFrom, std::optional<uint32_t> seed,
                       bool finished)
    : m_picture(std::move(picture)), m_width(m_picture.width()), m_height(m_picture.height()),
      m_madeFrom(std::move(madeFrom)), m_seed(seed), m_finished(finished)
{
}

raster::Picture KeptResult::picture() const
{
    if (!m_packed.isEmpty()) {
        const QByteArray bytes = qUncompress(m_packed);
        raster::Picture p;
        if (size_t(bytes.size()) != size_t(m_width) * size_t(m_height) * 3)
            return p; // cannot happen with our own packing; an empty picture is remade instead
        p.allocate(m_width, m_height);
        std::memcpy(p.row(0), bytes.constData(), size_t(bytes.size()));
        return p;
    }
    return m_picture;
}

size_t KeptResult::bytes() const
{
    if (!m_packed.isEmpty())
        return size_t(m_packed.size());
    return m_picture.isEmpty() ? 0 : m_picture.rowBytes() * size_t(m_picture.height());
}

bool KeptResult::pack()
{
    if (m_picture.isEmpty())
        return false;
    const size_t raw = m_picture.rowBytes() * size_t(m_picture.height());
    if (raw > UndoHistory::kLargestPacked)
        return false;
    // Level 1: mosaics are large areas of one colour, which the fastest level already packs well.
    const raster::Picture &shown = m_picture; // const: reading must not take a copy of shared pixels
    QByteArray packed = qCompress(shown.row(0), qsizetype(raw), 1);
    if (packed.isEmpty() || size_t(packed.size()) >= raw)
        return false;
    m_packed = std::move(packed);
    m_picture = raster::Picture();
    return true;
}

void KeptResult::drop()
{
    m_picture = raster::Picture();
    m_packed.clear();
}

void KeptResult::refill(raster::Picture picture)
{
    m_packed.clear();
    m_picture = std::move(picture);
    m_width = m_picture.width();
    m_height = m_picture.height();
}

UndoHistory::UndoHistory(size_t budgetBytes) : m_budget(budgetBytes)
{
}

void UndoHistory::reset(ControlSnapshot controls)
{
    m_undo.clear();
    m_redo.clear();
    m_current = Step{std::move(controls), nullptr};
}

bool UndoHistory::controlsChanged(ControlSnapshot now, bool sameGesture)
{
    if (now == m_current.controls)
        return false;
    if (!sameGesture || m_undo.empty())
        pushUndo(m_current);
    m_redo.clear();
    m_current.controls = std::move(now);
    keepWithinBudget();
    return true;
}

void UndoHistory::resultShown(raster::Picture picture, ControlSnapshot madeFrom, std::optional<uint32_t> seed,
                              bool finished)
{
    std::shared_ptr<KeptResult> &shown = m_current.result;
    if (shown && shown->dropped() && finished && shown->seed() == seed &&
        shown->madeFrom().makesTheSameResultAs(madeFrom)) {
        // The remake of a dropped result: the step gets its picture back.
        shown->refill(std::move(picture));
        keepWithinBudget();
        return;
    }
    // A result made for these controls is a step of its own when something replaces it; so is one that an
    // aborted run replaces, so that undo shows the last complete result again.
    if (shown && !shown->dropped() && (m_current.upToDate() || !finished)) {
        pushUndo(m_current);
        m_redo.clear();
    }
    m_current.result = std::make_shared<KeptResult>(std::move(picture), std::move(madeFrom), seed, finished);
    m_current.result->serial = m_nextSerial++;
    keepWithinBudget();
}

const UndoHistory::Step &UndoHistory::undo()
{
    if (!m_undo.empty()) {
        m_redo.push_back(std::move(m_current));
        m_current = std::move(m_undo.back());
        m_undo.pop_back();
    }
    return m_current;
}

const UndoHistory::Step &UndoHistory::redo()
{
    if (!m_redo.empty()) {
        m_undo.push_back(std::move(m_current));
        m_current = std::move(m_redo.back());
        m_redo.pop_back();
    }
    return m_current;
}

void UndoHistory::setBudget(size_t bytes)
{
    m_budget = bytes;
    keepWithinBudget();
}

void UndoHistory::pushUndo(Step step)
{
    m_undo.push_back(std::move(step));
    if (m_undo.size() > kMostSteps)
        m_undo.erase(m_undo.begin());
}

std::vector<KeptResult *> UndoHistory::resultsOldestFirst() const
{
    std::vector<KeptResult *> results;
    const auto add = [&](const Step &s) {
        if (s.result && s.result != m_current.result &&
            std::find(results.begin(), results.end(), s.result.get()) == results.end())
            results.push_back(s.result.get());
    };
    for (const Step &s : m_undo)
        add(s);
    for (const Step &s : m_redo)
        add(s);
    std::sort(results.begin(), results.end(),
              [](const KeptResult *a, const KeptResult *b) { return a->serial < b->serial; });
    return results;
}

size_t UndoHistory::bytesHeld() const
{
    size_t total = m_current.result ? m_current.result->bytes() : 0;
    for (const KeptResult *r : resultsOldestFirst())
        total += r->bytes();
    return total;
}

void UndoHistory::keepWithinBudget()
{
    size_t held = bytesHeld();
    if (held <= m_budget)
        return;
    const std::vector<KeptResult *> results = resultsOldestFirst();
    // Packing first keeps every picture; the newest are packed last, since they are undone to first.
    for (KeptResult *r : results) {
        if (held <= m_budget)
            return;
        const size_t before = r->bytes();
        if (!r->packed() && r->pack())
            held = held - before + r->bytes();
    }
    for (KeptResult *r : results) {
        if (held <= m_budget)
            return;
        held -= r->bytes();
        r->drop();
    }
}

} // namespace tg::session

// The colour datasets and recipes the brick mosaics are made from, and the colour list's checks.

#include "bricks/Bricks.h"
#include "raster/PictureFile.h"
#include "session/Session.h"
#include "session/SettingsFile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>
#include <optional>

namespace tg::bricks {

using session::MessageType;
using session::Session;

namespace {

// Used for structural problems only: a missing set or bricks element, a colour with fewer than
// four children, or a stone entry with fewer than three. Numbers that fail to parse get the
// stoppedAt message instead.
const QString kReadError = QStringLiteral("Error in reading project file. Please try again");
const QString kColorsList = QStringLiteral("ColorsList");
const QString kRecipeBox = QStringLiteral("RecipeBox");

// The document as a tree of elements: the reader below addresses children and attributes by position.
struct Element
{
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    QString text;
    std::vector<std::unique_ptr<Element>> children;

    // Takes the first attribute in document order, whatever its name. An element without
    // attributes gives an empty string, which toInt then rejects.
    QString firstAttribute() const { return attributes.empty() ? QString() : attributes.front().second; }
    // Returns null past the end. The loader checks the child counts before it calls this, so its
    // uses below never receive null.
    const Element *child(size_t i) const { return i < children.size() ? children[i].get() : nullptr; }
};

// Parses the document; nullopt-like empty root when it is not well-formed or has no root element.
std::unique_ptr<Element> parse(const QByteArray &text)
{
    // A stack of open elements drives the build. A start element becomes a child of the innermost
    // open element, or the root when none is open. Character data, whitespace included, is
    // appended to the innermost open element, so <a>x<b/>y</a> gives a the text "xy". That is why
    // names and numbers are trimmed later.
    QXmlStreamReader xml(text);
    std::unique_ptr<Element> root;
    std::vector<Element *> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto e = std::make_unique<Element>();
            e->name = xml.name().toString();
            for (const QXmlStreamAttribute &a : xml.attributes())
                e->attributes.emplace_back(a.name().toString(), a.value().toString());
            Element *raw = e.get();
            if (open.empty()) {
                // A second top-level element discards the whole tree instead of starting a new
                // root.
                if (root)
                    return {};
                root = std::move(e);
            } else {
                open.back()->children.push_back(std::move(e));
            }
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += xml.text();
            break;
        default:
            break;
        }
    }
    // Any reader error, including input that ends before its elements close, throws away
    // everything built so far. Empty input also ends here or returns a null root.
    if (xml.hasError())
        return {};
    return root;
}

// Trims, then parses in base 10. " 12 " gives 12, while "12.5", "" and values beyond int give
// nullopt.
std::optional<int> toInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Searches direct children only, ignores case ("SET" matches "set") and returns the first match.
const Element *findChild(const Element &parent, const QString &name)
{
    for (const auto &c : parent.children)
        if (c->name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

QString stoppedAt(const QString &what, const QString &text)
{
    return QStringLiteral("The brick colours cannot be read: %1 \"%2\" is not a whole number.").arg(what, text);
}

} // namespace

BrickState &state(Session &session)
{
    return session.state<BrickState>();
}

const BrickState &state(const Session &session)
{
    return const_cast<Session &>(session).state<BrickState>();
}

// Both loaders return an empty array when the resource cannot be opened. LoadColourDataset then
// finds no root and returns ok.
QByteArray embeddedDataset(Kind kind)
{
    QFile f(kind == Kind::Lego ? QStringLiteral(":/bricks/lego.xml") : QStringLiteral(":/bricks/ministeck.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray embeddedRecipes()
{
    QFile f(QStringLiteral(":/bricks/recipes.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Status LoadColourDataset(Session &session, const QByteArray &text, Kind kind)
{
    // ColorsList is emptied and the dataset marked as loaded before any parsing. Every later
    // return therefore leaves the list empty or holding only the colours read so far.
    BrickState &st = state(session);
    session::Control &list = session.controls.at(kColorsList);
    list.items.clear();
    list.itemChecks.clear();
    list.itemColours.clear();
    st.datasetKind = kind;
    st.datasetLoaded = true;
    ColourDataset &d = st.dataset;

    const auto fail = [&](const QString &message) {
        session.host->showMessage(MessageType::Error, message);
        return Status::error(message);
    };

    const std::unique_ptr<Element> root = parse(text);
    if (!root)
        return Status::ok(); // no root element: nothing is read and nothing is said
    const Element *set = findChild(*root, QStringLiteral("set"));
    const Element *bricks = findChild(*root, QStringLiteral("bricks"));
    // The library is read before the set and bricks check, so it is kept even when that check
    // fails.
    if (const Element *library = findChild(*root, QStringLiteral("library")))
        d.library = library->text.trimmed();
    if (!set || !bricks)
        return fail(kReadError);

    // Colours are sized to every child of set, colour or not, so indices follow the set's slots.
    // ColorsList gains one item per listed colour. A list item's index therefore equals its
    // dataset index only while every earlier child is a color element.
    const size_t n = set->children.size(), m = bricks->children.size();
    d.colours.assign(n, DatasetColour{});
    d.listed.assign(n, false);
    d.stones.assign(m, Stone{});
    d.availability.assign(m, std::vector<int>(n, 0));
    d.lShapeStone = -1;

    for (size_t i = 0; i < n; ++i) {
        const Element &c = *set->children[i];
        // Unlike findChild, this comparison is case-sensitive. Other children keep a default
        // colour with listed false.
        if (c.name != QLatin1String("color"))
            continue;
        // Children are taken by position: the name first, then red, green and blue, whatever their
        // element names. The colour number comes from the first attribute and falls back to 0.
        if (c.children.size() < 4)
            return fail(kReadError);
        DatasetColour &colour = d.colours[i];
        colour.name = c.child(0)->text.trimmed();
        colour.number = toInt(c.firstAttribute()).value_or(0);
        const char *channels[] = {"red", "green", "blue"};
        uint8_t *values[] = {&colour.red, &colour.green, &colour.blue};
        for (int k = 0; k < 3; ++k) {
            const QString t = c.child(size_t(k) + 1)->text;
            const auto v = toInt(t);
            if (!v)
                return fail(stoppedAt(QString::fromLatin1(channels[k]), t.trimmed()));
            *values[k] = uint8_t(*v);
        }
        d.listed[i] = true;
        list.items << colour.name;
        list.itemChecks.push_back(true);
        // The list keeps the colour without its alpha byte, as 0xRRGGBB.
        list.itemColours.push_back(colour.value() & 0xFFFFFF);
    }

    for (size_t i = 0; i < m; ++i) {
        const Element &stone = *bricks->children[i];
        Stone &s = d.stones[i];
        s.id = stone.firstAttribute();
        // Each child of a stone is one colour entry. Its first attribute is the colour number,
        // child 1 gives the rows and child 2 the columns; child 0 is not read. Every entry
        // overwrites the stone's size, so the last entry's size stands.
        for (const auto &entry : stone.children) {
            if (entry->children.size() < 3)
                return fail(kReadError);
            const int number = toInt(entry->firstAttribute()).value_or(0);
            const auto rows = toInt(entry->child(1)->text);
            const auto columns = toInt(entry->child(2)->text);
            if (!rows || !columns)
                return fail(stoppedAt(QStringLiteral("the size of stone %1").arg(s.id),
                                      (!rows ? entry->child(1) : entry->child(2))->text.trimmed()));
            s.rows = *rows;
            s.columns = *columns;
            // If several listed colours share the number, the last one wins. A number that matches
            // no listed colour leaves k at 0: number 999 marks colour 0 as available.
            size_t k = 0;
            for (size_t j = 0; j < n; ++j)
                if (d.listed[j] && d.colours[j].number == number)
                    k = j;
            d.availability[i][k] = 10;
            // Set from inside the entry loop, so a stone with no entries never becomes the
            // L-shape. With several such stones, the last one wins.
            if (s.id == QLatin1String("L-shape"))
                d.lShapeStone = int(i);
        }
    }
    return Status::ok();
}

void LoadBrickRecipes(Session &session)
{
    BrickState &st = state(session);
    session::Control &box = session.controls.at(kRecipeBox);
    box.items.clear();
    session::SettingsFile ini;
    ini.loadData(embeddedRecipes());
    // Keys "0" to "17" are read from three sections, giving a name and one code string per mode.
    // That makes one RecipeBox item per recipe, which is why the maximum is 17.
    for (int n = 0; n < 18; ++n) {
        const QString key = QString::number(n);
        Recipe &r = st.recipes[size_t(n)];
        r.name = ini.readText(QStringLiteral("RecipeID"), key);
        r.ministeckCode = ini.readText(QStringLiteral("M_Codes"), key);
        r.legoCode = ini.readText(QStringLiteral("L_Codes"), key);
        box.items << r.name;
    }
    box.maximum = 17;
    session.controls.setValueSilently(kRecipeBox, 0);
    st.recipesLoaded = true;
    st.studCellSize = 16;
    // The stud picture is read only while it is empty. A failed read leaves it empty, and the next
    // call tries again.
    if (st.studPicture.isEmpty()) {
        QFile f(QStringLiteral(":/bricks/stud.png"));
        if (f.open(QIODevice::ReadOnly)) {
            if (auto stud = raster::readPictureData(f.readAll(), QStringLiteral("stud.png")))
                st.studPicture = std::move(*stud);
        }
    }
}

void SelectBrickRecipe(Session &session)
{
    // Does nothing until the form is ready, so choices made during setup leave the checks alone.
    if (!session.FormReady)
        return;
    BrickState &st = state(session);
    const int index = session.controls.intValue(kRecipeBox);
    if (index < 0 || index >= int(st.recipes.size()))
        return;
    const Recipe &r = st.recipes[size_t(index)];
    const QString &code = session.grid.GeometryType == int(Kind::Lego) ? r.legoCode : r.ministeckCode;
    session::Control &list = session.controls.at(kColorsList);
    // Character i of the mode's code decides item i: '1' ticks it, anything else unticks it, and
    // so does any item past the code's end. The code "101" on five items ticks items 0 and 2 only.
    for (size_t i = 0; i < list.itemChecks.size(); ++i)
        list.itemChecks[i] = i < size_t(code.size()) && code[qsizetype(i)] == QLatin1Char('1');
}

bool colourChecked(const Session &session, int index)
{
    const session::Control &list = session.controls.at(kColorsList);
    // Indices outside the list count as unchecked, negatives included.
    return index >= 0 && size_t(index) < list.itemChecks.size() && list.itemChecks[size_t(index)];
}

double lightness(raster::Rgb c)
{
    // For (255, 0, 0) this gives (255 + 0) / 2 / 255 = 0.5. That is not above one half, so
    // swatchTextColour picks white.
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return (hi + lo) / 2.0 / 255.0;
}

raster::Rgb swatchTextColour(raster::Rgb colour)
{
    return lightness(colour) > 0.5 ? raster::kBlack : raster::kWhite;
}

} // namespace tg::bricks

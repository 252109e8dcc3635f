// What a finished brick mosaic is built from: the parts list and the marketplace order list.

#include "bricks/Bricks.h"
#include "session/Session.h"

#include <QXmlStreamWriter>

namespace tg::bricks {

using session::Session;

namespace {

QString csvField(const QString &text)
{
    // Quotes only when a comma, a double quote or a newline occurs; other text passes unchanged.
    // a"b,c becomes "a""b,c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isLShape(const PartCount &p, const ColourDataset &d)
{
    // Matches by the dataset's own L-shape stone ID and is false when the dataset has none.
    return d.lShapeStone >= 0 && p.stone == d.stones[size_t(d.lShapeStone)].id;
}

} // namespace

QString notListedNote()
{
    return QStringLiteral("not made in this colour");
}

qint64 cellsOfParts(const std::vector<PartCount> &parts)
{
    qint64 cells = 0;
    for (const PartCount &p : parts)
        cells += qint64(p.count) * (p.stone == QLatin1String("L-shape") ? 3 : qint64(p.columns) * p.rows);
    return cells;
}

QByteArray partsListCsv(const Session &session)
{
    const ColourDataset &d = state(session).dataset;
    const std::vector<PartCount> parts = partsList(session);
    QString text = QStringLiteral("colour number,colour name,stone,columns,rows,count,note\n");
    qint64 total = 0;
    for (const PartCount &p : parts) {
        const DatasetColour &c = d.colours[size_t(p.colour)];
        const bool l = isLShape(p, d);
        // An L-shape is reported with columns and rows of 2, the square it fits in, rather than
        // its recorded values.
        text += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                    .arg(c.number)
                    .arg(csvField(c.name), csvField(p.stone))
                    .arg(l ? 2 : p.columns)
                    .arg(l ? 2 : p.rows)
                    .arg(p.count)
                    .arg(p.listed ? QString() : notListedNote());
        total += p.count;
    }
    // The total adds piece counts, not cells.
    text += QStringLiteral("total,,,,,%1,\n").arg(total);
    return text.toUtf8();
}

QByteArray orderListXml(const Session &session)
{
    const ColourDataset &d = state(session).dataset;
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("INVENTORY"));
    // Each part becomes one ITEM. COLOR carries the dataset's colour number, not its index.
    // L-shapes get no special handling here.
    for (const PartCount &p : partsList(session)) {
        xml.writeStartElement(QStringLiteral("ITEM"));
        xml.writeTextElement(QStringLiteral("ITEMTYPE"), QStringLiteral("P"));
        xml.writeTextElement(QStringLiteral("ITEMID"), p.stone);
        xml.writeTextElement(QStringLiteral("COLOR"), QString::number(d.colours[size_t(p.colour)].number));
        xml.writeTextElement(QStringLiteral("MINQTY"), QString::number(p.count));
        if (!p.listed)
            xml.writeTextElement(QStringLiteral("REMARKS"), notListedNote());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace tg::bricks

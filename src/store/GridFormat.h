#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QVariant;
class Settings;

// How many data rows a grid of this many columns may hold: 350000 cells spread over the
// columns, less the two header rows.
int GridRowCapacity(int columns);

// Converts a date pattern of the settings ("MM-DD HH:MM", "YYYY年MM月DD日") into a Qt
// pattern, for date widgets that show a setting. "MM" is minutes right after an hour field
// or right before a seconds field, otherwise the month; "NN" is minutes too.
QString QtDatePattern(const QString& pattern);

// A colour number in Windows order (0x00BBGGRR) as opaque ARGB; 0 becomes 65793 (near black)
// so that a zero never reads as "no colour".
quint32 ColourFromNumber(qint64 number);

// One field of a date pattern in Qt's letters ("yyyy", "MM", "mm", ...) or literal text.
struct DatePiece {
    QChar field;  // null for literal text
    qsizetype count = 0;
    QString literal;
};

// Turns stored values into cell texts for one fill. Dates are written from pieces split once,
// giving what QLocale::c() gives for the QtDatePattern: QLocale parses its pattern on every
// call, which made 60,000 dates cost about as much as reading the rows.
class CellFormatter {
public:
    CellFormatter(const Settings& settings, bool shortDates);

    // numeric is set when the value is an integer or a floating-point number.
    QString text(const QString& field, const QVariant& value, bool* numeric = nullptr) const;

private:
    QList<DatePiece> datePatterns_[5];
    QList<DatePiece> plainDatePattern_;
};

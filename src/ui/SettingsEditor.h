#pragma once

#include "base/Settings.h"
#include "ui/DocumentSpace.h"

#include <QString>
#include <QStringList>

class Session;

// The rules of the settings dialog without its widgets: the fourteen settings as the boxes
// hold them (indexed like Settings), the range checks of a save, and the server's document
// space with its two commands. The SettingsDialog form shows what this holds.
class SettingsEditor {
public:
    explicit SettingsEditor(Session& session);

    // The caption in front of a box, and the unit after it (empty when none).
    static QString caption(int index);
    static QString unit(int index);
    // The two options of "限制功能禁止显示"; the setting holds the chosen one's index.
    static const QStringList& restrictedOptions();
    // The sizes the font list offers, with the current one among them.
    QStringList fontSizes() const;

    QString text(int index) const { return texts_.at(index); }
    void setText(int index, const QString& text) { texts_[index] = text; }

    // The message of the first setting out of its range (a text that is no whole number is
    // out of range), empty when all are in range.
    QString rangeError() const;
    // A setting out of range is shown and nothing is written; otherwise every setting goes to
    // the session's settings and the parameter table, all or none. True once saved.
    bool save();

    // Reads the server's document space (kept from the last read when the server cannot say).
    void loadCapacity();
    QString capacityText() const { return DocCapacityText(capacity_); }
    // Only administrators change the capacity.
    bool mayChangeCapacity() const;
    // Asks for the new capacity and sets it; the space is read anew.
    void changeCapacity();
    void clearDocuments();

private:
    Session& session_;
    QStringList texts_;
    DocCapacity capacity_;
};

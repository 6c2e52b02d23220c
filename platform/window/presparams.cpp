// SPDX-License-Identifier: GPL-2.0-or-later
// Presentation parameters of the templates: fonts given as "size.Face" and
// colour indexes. The platform's faces are mapped to what a Linux desktop has:
// its own UI font for the system faces, a serif for Times New Roman, a
// sans-serif for Helv. Parameters this layer does not know are ignored.
#include "window/layer.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <cstdlib>
#include <cstring>

namespace pmqt {

namespace {

bool ColorFromIndex(LONG index, QColor& color) {
    struct Entry {
        LONG index;
        QRgb rgb;
    };
    static const Entry entries[] = {
        {CLR_WHITE, qRgb(255, 255, 255)}, {CLR_BLACK, qRgb(0, 0, 0)},
        {1, qRgb(0, 0, 255)},             {2, qRgb(255, 0, 0)},       // blue, red
        {3, qRgb(255, 0, 255)},           {4, qRgb(0, 255, 0)},       // pink, green
        {5, qRgb(0, 255, 255)},           {6, qRgb(255, 255, 0)},     // cyan, yellow
        {7, qRgb(0, 0, 0)},               {8, qRgb(128, 128, 128)},   // neutral, dark grey
        {9, qRgb(0, 0, 128)},             {10, qRgb(128, 0, 0)},      // dark blue, dark red
        {11, qRgb(128, 0, 128)},          {12, qRgb(0, 128, 0)},      // dark pink, dark green
        {13, qRgb(0, 128, 128)},          {14, qRgb(128, 128, 0)},    // dark cyan, brown
        {15, qRgb(204, 204, 204)},                                    // pale grey
    };
    for (const Entry& entry : entries) {
        if (entry.index == index) {
            color = QColor(entry.rgb);
            return true;
        }
    }
    return false;
}

bool LooksLikeFont(const char* text) {
    if (text == nullptr || *text < '1' || *text > '9') return false;
    const char* dot = std::strchr(text, '.');
    return dot != nullptr && dot[1] != '\0';
}

}  // namespace

bool FontFromName(const char* sizeDotFace, QFont& font) {
    if (!LooksLikeFont(sizeDotFace)) return false;
    long points = std::strtol(sizeDotFace, nullptr, 10);
    if (points <= 0 || points > 200) return false;
    QString face = FromCp850(std::strchr(sizeDotFace, '.') + 1);
    bool bold = face.contains(u"Bold", Qt::CaseInsensitive);
    bool italic = face.contains(u"Italic", Qt::CaseInsensitive);

    if (face.startsWith(u"WarpSans") || face.startsWith(u"System Proportional")) {
        font = QApplication::font();
    } else if (face.startsWith(u"Times New Roman") || face.startsWith(u"Tms Rmn")) {
        font = QFont(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    } else if (face.startsWith(u"Helv")) {
        font = QFont(QStringLiteral("sans-serif"));
        font.setStyleHint(QFont::SansSerif);
    } else if (face.startsWith(u"Courier") || face.startsWith(u"System Monospaced") ||
               face.startsWith(u"System VIO")) {
        font = QFont(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    } else {
        QString family = face;
        family.remove(QStringLiteral(" Bold"), Qt::CaseInsensitive);
        family.remove(QStringLiteral(" Italic"), Qt::CaseInsensitive);
        font = QFont(family);
    }
    font.setPointSize(static_cast<int>(points));
    font.setBold(bold);
    font.setItalic(italic);
    return true;
}

const char* FontParam(const PRESPARAM* params, int count) {
    const char* user = nullptr;
    for (int i = 0; params != nullptr && i < count; i++) {
        if (params[i].id == PP_FONTNAMESIZE && LooksLikeFont(params[i].text)) return params[i].text;
        // Templates carry the dialog font as a user parameter too.
        if (params[i].id == PP_USER && LooksLikeFont(params[i].text)) user = params[i].text;
    }
    return user;
}

void ApplyPresParams(QWidget* widget, const PRESPARAM* params, int count) {
    QFont font;
    if (FontFromName(FontParam(params, count), font)) widget->setFont(font);
    QPalette palette = widget->palette();
    bool changed = false;
    for (int i = 0; params != nullptr && i < count; i++) {
        QColor color;
        if (!ColorFromIndex(params[i].value, color)) continue;
        if (params[i].id == PP_FOREGROUNDCOLORINDEX) {
            palette.setColor(QPalette::WindowText, color);
            palette.setColor(QPalette::Text, color);
            palette.setColor(QPalette::ButtonText, color);
            changed = true;
        } else if (params[i].id == PP_BACKGROUNDCOLORINDEX) {
            palette.setColor(QPalette::Base, color);
            palette.setColor(QPalette::Window, color);
            changed = true;
        }
    }
    if (changed) widget->setPalette(palette);
}

}  // namespace pmqt

// SPDX-License-Identifier: GPL-2.0-or-later
// Pointer (icon) resources: the images of a pointer template, held as XPM
// text in the program's resources, become one icon with every size. A pointer
// lives until the process ends; its images need no application, so a handle
// stays good across WinTerminate.
#include "window/layer.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <vector>

struct HPOINTER_s {
    const POINTERTEMPLATE* source;
    std::vector<QImage> images;
};

namespace {

std::vector<std::unique_ptr<HPOINTER_s>> Pointers;

const POINTERTEMPLATE* FindPointer(HMODULE module, ULONG id) {
    return pmqt::FindTemplate(AppResources.pointers, AppResources.pointerCount, module, id);
}

}  // namespace

namespace pmqt {

bool PointerIcon(HPOINTER pointer, QIcon& icon) {
    for (auto& p : Pointers) {
        if (p.get() != pointer) continue;
        icon = QIcon();
        for (const QImage& image : p->images) icon.addPixmap(QPixmap::fromImage(image));
        return true;
    }
    return false;
}

// Null when the template is missing or none of its images can be read. A
// template is read once; later loads answer the same pointer.
HPOINTER LoadPointerResource(HMODULE module, ULONG id) {
    const POINTERTEMPLATE* t = FindPointer(module, id);
    if (t == nullptr || t->images == nullptr) {
        SetError(PMERR_RESOURCE_NOT_FOUND);
        return nullptr;
    }
    for (auto& p : Pointers)
        if (p->source == t) return p.get();
    auto pointer = std::make_unique<HPOINTER_s>();
    pointer->source = t;
    for (int i = 0; i < t->imageCount; i++) {
        if (t->images[i].xpm == nullptr) continue;
        QImage image(t->images[i].xpm);
        if (!image.isNull()) pointer->images.push_back(image);
    }
    if (pointer->images.empty()) {
        SetError(PMERR_INVALID_PARAMETER);
        return nullptr;
    }
    Pointers.push_back(std::move(pointer));
    return Pointers.back().get();
}

}  // namespace pmqt

using namespace pmqt;

HPOINTER WinLoadPointer(HWND, HMODULE module, ULONG id) {
    if (SeamFails(SEAM_LOADPOINTER)) return nullptr;
    return LoadPointerResource(module, id);
}

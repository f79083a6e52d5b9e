#pragma once

// What the window tells the user once a module run has ended: the box's icon,
// caption and text for a bred or an obr result.

#include <QMessageBox>
#include <QString>

#include "bred/bred_run.h"
#include "obr/obr_run.h"

namespace vesk {

struct Report {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

Report bred_report(const morvane::BredResult& result);
Report obr_report(const morvane::ObrResult& result);

// Shown when the picture is clicked: what the program is, and on a second
// line the folder its output files go to.
Report about_report(const QString& output_folder);

}  // namespace vesk

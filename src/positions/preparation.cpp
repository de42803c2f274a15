#include <QFileInfo>
#include <cmath>

#include "folder_ops.h"
#include "kemdra_error.h"
#include "processor.h"
#include "text_file.h"

void Processor::GenFile() {
    ReadVar();
    factual = 0;
    nowpoz = 0;
    prevpoz = 0;
    difpoz = 0;
    const QString folder = paths_.inProject(Vararr[Slot::Project]);
    const QFileInfo info(folder);
    if (!info.isDir()) {
        QString message = QStringLiteral(
                              "The project folder %1 does not exist: put the position files "
                              "0.txt, 1.txt, ... of project %2 there")
                              .arg(displayPath(folder))
                              .arg(Vararr[Slot::Project]);
        // A folder named "007" or "+7" opens as project 7, whose files are looked
        // for in "7": say so, since the operator sees the folder right there.
        for (const QString& name : folders::subfolders(paths_.in())) {
            bool ok = false;
            if (name.trimmed().toInt(&ok) == Vararr[Slot::Project] && ok &&
                name != QString::number(Vararr[Slot::Project]))
                message += QStringLiteral(
                               " (the folder \"%1\" is read as project %2; rename it to \"%2\")")
                               .arg(name)
                               .arg(Vararr[Slot::Project]);
        }
        throw KemdraError(message);
    }
    numFiles = folders::countFiles(folder);
    for (std::int32_t n = 0; n < numFiles; ++n) {
        factual = n;
        const QString file = paths_.positionFile(Vararr[Slot::Project], n);
        if (!QFileInfo(file).isFile())
            throw KemdraError(
                QStringLiteral("%1 does not exist: the project folder holds %2 files, so it "
                               "must hold the position files 0.txt to %3.txt and nothing else")
                    .arg(displayPath(file))
                    .arg(numFiles)
                    .arg(numFiles - 1));
        ReadFile();
        SaveFile();
        reportProgress(ProgressStage::ReadingPositions, n + 1, numFiles);
    }
}

void Processor::SaveFile() {
    const double a = georead[Nav::CornerZ];
    const double r = a * kProjection;
    const double cr = std::cos(r);
    const double sr = std::sin(r);
    if (!std::isfinite(cr) || !std::isfinite(sr))
        throw KemdraError(
            QStringLiteral("%1, line 793: the angle CornerZ is too large to project")
                .arg(displayPath(paths_.positionFile(Vararr[Slot::Project], factual))));
    // Latitude, longitude and angle are the same in every block of this file.
    std::string nav;
    fmt_.appendReal(nav, georead[Nav::Latitude]);
    nav += "\r\n";
    fmt_.appendReal(nav, georead[Nav::Longitude]);
    nav += "\r\n";
    fmt_.appendReal(nav, a);
    nav += "\r\n";

    std::string block;
    block.reserve(256);
    auto line = [&block](std::int64_t v) {
        NumberFormat::appendInt(block, v);
        block += "\r\n";
    };
    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* R = inarrey[p][g][c];
                block.clear();
                line(c);
                nowpoz = R[Field::Position];
                line(prevpoz);
                line(nowpoz);
                difpoz = std::int64_t(nowpoz) - prevpoz;
                line(difpoz);
                for (int f = Field::Day; f <= Field::Minutes; ++f) line(R[f]);
                block += nav;
                for (int n = 0; n <= 8; n += 2) {
                    const double d = R[n];
                    line(std::int64_t(std::trunc(d * cr)));
                    line(std::int64_t(std::trunc(sr * d)));
                }
                const int index = channelIndex(p, g, c);
                textfile::append(paths_.preparedFile(Namearr[index]), block);

                if (index == 0) {
                    auto fill = [&](double* info) {
                        info[Info::Position] = R[Field::Position];
                        for (int k = 0; k < 5; ++k) info[Info::Day + k] = R[Field::Day + k];
                        info[Info::Latitude] = georead[Nav::Latitude];
                        info[Info::Longitude] = georead[Nav::Longitude];
                    };
                    if (factual == 0) {
                        fill(Infoarr);
                        gpslat1 = georead[Nav::Latitude];
                        gpslng1 = georead[Nav::Longitude];
                    }
                    if (factual == numFiles - 1) {
                        fill(Infoarr + Info::Last);
                        gpslat2 = georead[Nav::Latitude];
                        gpslng2 = georead[Nav::Longitude];
                    }
                }
            }
    prevpoz = nowpoz;
}

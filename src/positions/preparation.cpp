#include <QFileInfo>
#include <cmath>

#include "folder_ops.h"
#include "kemdra_error.h"
#include "processor.h"
#include "text_file.h"

namespace {
// 3.1415 / 180: the surveys were always projected with this factor, so it stays.
constexpr double kProjection = 0.01745277777777778;
}  // namespace

void Processor::GenFile() {
    // Until this pass has come to its end, what it leaves is no base for a merge.
    prepared_ = false;
    passComplete_ = false;
    ReadVar();
    factual = 0;
    nowpoz = 0;
    prevpoz = 0;
    difpoz = 0;
    const QString folder = paths_.inProject(Vararr[0]);
    const QFileInfo info(folder);
    if (!info.isDir()) {
        QString message = QStringLiteral(
                              "The project folder %1 does not exist: put the position files "
                              "0.txt, 1.txt, ... of project %2 there")
                              .arg(displayPath(folder))
                              .arg(Vararr[0]);
        // A folder named "007" or "+7" opens as project 7, whose files are looked
        // for in "7": say so, since the operator sees the folder right there.
        for (const QString& name : folders::subfolders(paths_.in())) {
            bool ok = false;
            if (name.trimmed().toInt(&ok) == Vararr[0] && ok && name != QString::number(Vararr[0]))
                message += QStringLiteral(
                               " (the folder \"%1\" is read as project %2; rename it to \"%2\")")
                               .arg(name)
                               .arg(Vararr[0]);
        }
        throw KemdraError(message);
    }
    numFiles = folders::countFiles(folder);
    for (std::int32_t n = 0; n < numFiles; ++n) {
        factual = n;
        const QString file = paths_.positionFile(Vararr[0], n);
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
    prepared_ = true;
}

void Processor::SaveFile() {
    const double a = georead[0];
    const double r = a * kProjection;
    const double cr = std::cos(r);
    const double sr = std::sin(r);
    if (!std::isfinite(cr) || !std::isfinite(sr))
        throw KemdraError(QStringLiteral("%1, line 793: the angle CornerZ is too large to project")
                              .arg(displayPath(paths_.positionFile(Vararr[0], factual))));
    // Latitude, longitude and angle are the same in every block of this file.
    std::string nav;
    fmt_.appendReal(nav, georead[4]);
    nav += "\r\n";
    fmt_.appendReal(nav, georead[5]);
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
                nowpoz = R[15];
                line(prevpoz);
                line(nowpoz);
                difpoz = std::int64_t(nowpoz) - prevpoz;
                line(difpoz);
                for (int f = 16; f <= 20; ++f) line(R[f]);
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
                        info[0] = R[15];
                        for (int k = 0; k < 5; ++k) info[1 + k] = R[16 + k];
                        info[6] = georead[4];
                        info[7] = georead[5];
                    };
                    if (factual == 0) {
                        fill(Infoarr);
                        gpslat1 = georead[4];
                        gpslng1 = georead[5];
                    }
                    if (factual == numFiles - 1) {
                        fill(Infoarr + 8);
                        gpslat2 = georead[4];
                        gpslng2 = georead[5];
                    }
                }
            }
    prevpoz = nowpoz;
}

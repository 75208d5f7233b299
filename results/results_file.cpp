#include "results/results_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace lumetra {

ResultsFile::ResultsFile(const QString& path, ResultsFormat format, const RecordLayout& layout)
    : path_(path), format_(format), layout_(layout) {}

ResultsFile::~ResultsFile() = default;

bool ResultsFile::Open() {
    if (path_ == QStringLiteral("-")) {
        auto out = std::make_unique<QFile>();
        if (!out->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            error_ = out->errorString();
            return false;
        }
        file_ = std::move(out);
    } else {
        const QFileInfo target(path_);
        // Replacing a file by renaming over it would succeed where writing it may not.
        if (target.isDir()) {
            error_ = QStringLiteral("it is a folder");
            return false;
        }
        if (target.exists() && !target.isWritable()) {
            error_ = QStringLiteral("Permission denied");
            return false;
        }
        auto save = std::make_unique<QSaveFile>(path_);
        if (!save->open(QIODevice::WriteOnly)) {
            error_ = save->errorString();
            return false;
        }
        file_ = std::move(save);
    }
    file_->write(RecordHeader(format_, layout_));
    return true;
}

void ResultsFile::Write(const QStringList& row) {
    if (file_) {
        file_->write(Record(format_, layout_, row));
    }
}

void ResultsFile::Flush() {
    if (file_) {
        file_->flush();
    }
}

bool ResultsFile::Commit() {
    if (!file_) {
        return false;
    }
    if (auto* save = dynamic_cast<QSaveFile*>(file_.get())) {
        if (!save->commit()) {
            error_ = save->errorString();
            return false;
        }
        return true;
    }
    const bool ok = file_->flush() && file_->error() == QFileDevice::NoError;
    if (!ok) {
        error_ = file_->errorString();
    }
    return ok;
}

QString WriteResultsFile(const QString& path, ResultsFormat format, const QList<QStringList>& rows,
                         const RecordLayout& layout) {
    ResultsFile file(path, format, layout);
    if (!file.Open()) {
        return file.Error();
    }
    for (const QStringList& row : rows) {
        file.Write(row);
    }
    return file.Commit() ? QString() : file.Error();
}

}  // namespace lumetra

#pragma once

#include <QJsonObject>
#include <QString>

#include "fs/FileSystem.hpp"

namespace orvane {

// The library's recordings list in one call: the same reads that the page makes through the
// file service to build the list (each one scope-checked by the file service), done here in one
// pass so that thousands of recordings cost one round trip.
//
// The answer is {"folders": [...], "labels": [...]}. A folder is {"name", "stat", "files",
// "meta"} for every folder directly under the data folder except the projects folder and hidden
// ones: "stat" as the file service's stat, "files" its entries that are not folders and not
// hidden, each {"name", "stat"}, and "meta" the text of its meta.json or null. A folder that
// cannot be read is {"name", "error"}. "labels" lists the label folders of the projects folder,
// each {"name", "links"} with the names of its links, or is replaced by "labelsError". Only a
// data folder that cannot be listed fails the call.
ServiceResult<QJsonObject> listRecordings(const FileSystem& files, const QString& dataRoot);

}  // namespace orvane

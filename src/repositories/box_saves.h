#pragma once
// Saves into a box that answer when the box's writer has written the value: shared by the
// storage service (the core box) and the playlist session (its data box).
#include <QFuture>
#include <QString>

#include <string>

#include "repositories/save_result.h"

namespace boxstore {
class Box;
enum class Durability;
struct WriteResult;
}  // namespace boxstore

namespace box_saves {

// A put that was refused or not written (disk full, I/O error): the value stays in
// memory, and the log says why.
void logRefusedPut(const QString& key, const boxstore::WriteResult& result);
// A save that could not even be tried, logged with the reason.
SaveResult notSaved(const QString& key, const QString& why);
// Puts the value; the future ends when the box's writer has written it (or at once when
// the box refused it). The writer thread only fills in the promise; whoever awaits the
// future hears of it on their own thread.
QFuture<SaveResult> putReported(boxstore::Box& box, const QString& key, const std::string& bytes,
                                boxstore::Durability durability);
// A future that is already over, with `result`.
QFuture<SaveResult> finished(SaveResult result);

}  // namespace box_saves

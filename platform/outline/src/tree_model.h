// The item model over the outline's node table: one column, an index's
// internal id is the node's slot. Edits and drops become node events.
#pragma once

#include <QAbstractItemModel>
#include <QMimeData>

#include "outline_impl.h"

namespace outline {

inline constexpr char kDragMime[] = "application/x-halvec-outline-nodes";

class TreeModel : public QAbstractItemModel {
 public:
  explicit TreeModel(Outline::Impl& o) : o_(o) {}

  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex&) const override { return 1; }
  bool hasChildren(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& i, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& i) const override;
  bool setData(const QModelIndex& i, const QVariant& value, int role) override;

  QStringList mimeTypes() const override { return {kDragMime}; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // Node table changes, announced to the view.
  void beginInsert(std::uint32_t parent, int first, int last) { beginInsertRows(o_.index(parent), first, last); }
  void endInsert() { endInsertRows(); }
  void beginRemove(std::uint32_t parent, int row) { beginRemoveRows(o_.index(parent), row, row); }
  void endRemove() { endRemoveRows(); }
  void changed(std::uint32_t slot) {
    QModelIndex i = o_.index(slot);
    if (i.isValid()) emit dataChanged(i, i);
  }
  // Rows keep their places but may gain or lose their expander.
  void relayout() {
    emit layoutAboutToBeChanged();
    emit layoutChanged();
  }
  QModelIndex at(int row, std::uint32_t slot) const {
    return createIndex(row, 0, static_cast<quintptr>(slot));
  }

 private:
  Outline::Impl& o_;
  // The drop target: the node dropped onto, or the parent of a gap.
  std::uint32_t dropTarget(const QModelIndex& parent) const { return o_.slotOf(parent); }
  bool ours(const QMimeData* data) const;
};

}  // namespace outline

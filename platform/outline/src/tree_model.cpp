// The item model: rows from the node table, label edits and drops as node
// events.
#include "tree_model.h"

#include <algorithm>

#include "toolkit/images.h"

#include <QFont>

namespace outline {

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  std::uint32_t p = o_.slotOf(parent);
  if (column != 0 || row < 0 || p == kDetached) return {};
  const auto& kids = o_.nodes[p].children;
  if (static_cast<std::size_t>(row) >= kids.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(kids[static_cast<std::size_t>(row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
  std::uint32_t s = o_.slotOf(child);
  if (s == kTop || s == kDetached) return {};
  return o_.index(o_.nodes[s].parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  std::uint32_t p = o_.slotOf(parent);
  return p == kDetached ? 0 : static_cast<int>(o_.nodes[p].children.size());
}

bool TreeModel::hasChildren(const QModelIndex& parent) const {
  std::uint32_t p = o_.slotOf(parent);
  if (p == kDetached) return false;
  const NodeRec& n = o_.nodes[p];
  // A node that may have children shows the expander before they are built.
  return !n.children.empty() || (p != kTop && (n.display.style & kHasChildren));
}

QVariant TreeModel::data(const QModelIndex& i, int role) const {
  std::uint32_t s = o_.slotOf(i);
  if (s == kTop || s == kDetached) return {};
  const NodeRec& n = o_.nodes[s];
  switch (role) {
    case Qt::EditRole: {
      // Only the label's editable part is offered for editing.
      const std::string& t = n.display.label;
      const std::size_t from = std::min(n.display.editFrom, t.size());
      return QString::fromUtf8(t.data() + from, static_cast<qsizetype>(t.size() - from));
    }
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      const ClassRec* c = o_.classRec(n.cls);
      const std::string& t = n.display.heading && c ? c->spec.title : n.display.label;
      return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    case Qt::DecorationRole: {
      // The node's icon: an index into its superclass's list of image names.
      const ClassRec* c = o_.classRec(n.cls);
      if (!c || n.display.icon < 0 || c->spec.superclass.slot >= o_.superclasses.size()) return {};
      const auto& icons = o_.superclasses[c->spec.superclass.slot].spec.icons;
      auto i = static_cast<std::size_t>(n.display.icon);
      if (i >= icons.size()) return {};
      QPixmap pm = toolkit::image(icons[i]);
      return pm.isNull() ? QVariant() : QVariant(pm);
    }
    case Qt::FontRole:
      if (n.filterMark) {
        QFont f;
        f.setItalic(true);
        return f;
      }
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& i) const {
  std::uint32_t s = o_.slotOf(i);
  Qt::ItemFlags f = s == kTop && (o_.options & kOptionDragDrop) ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
  if (s == kTop || s == kDetached) return f;
  const NodeRec& n = o_.nodes[s];
  f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if ((o_.options & kOptionLabelEdit) && n.display.editable && !n.display.heading) f |= Qt::ItemIsEditable;
  if (o_.options & kOptionDragDrop) f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return f;
}

bool TreeModel::setData(const QModelIndex& i, const QVariant& value, int role) {
  std::uint32_t s = o_.slotOf(i);
  if (role != Qt::EditRole || s == kTop || s == kDetached) return false;
  NodeEventRecord e;
  e.code = NodeEvent::LabelEdited;
  e.node = o_.handle(s);
  e.text = value.toString().toStdString();
  o_.deliver(e);
  // The class decides; an edit it does not take leaves the label as it was.
  NodeRec* n = o_.node(e.node);
  if (!n || e.answer != kLabelAccepted) return false;
  n->display.label.resize(std::min(n->display.editFrom, n->display.label.size()));
  n->display.label += e.text;
  changed(s);
  return true;
}

bool TreeModel::ours(const QMimeData* data) const {
  // The bytes name the outline the drag started in: drops from elsewhere
  // (another outline, another program) carry no nodes of ours.
  return data && data->hasFormat(kDragMime) && !o_.dragged.empty() &&
         data->data(kDragMime) == QByteArray::number(reinterpret_cast<quintptr>(&o_));
}

QMimeData* TreeModel::mimeData(const QModelIndexList& indexes) const {
  auto& dragged = const_cast<Outline::Impl&>(o_).dragged;
  dragged.clear();
  for (const QModelIndex& i : indexes)
    if (std::uint32_t s = o_.slotOf(i); s != kTop && s != kDetached) dragged.push_back(o_.handle(s));
  if (dragged.empty()) return nullptr;
  auto* m = new QMimeData;
  m->setData(kDragMime, QByteArray::number(reinterpret_cast<quintptr>(&o_)));
  return m;
}

bool TreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                const QModelIndex& parent) const {
  std::uint32_t t = dropTarget(parent);
  if (!ours(data) || t == kTop || t == kDetached ||
      (action != Qt::MoveAction && action != Qt::CopyAction))
    return false;
  NodeEventRecord e;
  e.code = NodeEvent::MayDrop;
  e.node = o_.handle(t);
  e.target = e.node;
  e.nodes = o_.dragged;
  const_cast<Outline::Impl&>(o_).deliver(e);
  return e.answer == kMayDrop;
}

bool TreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                             const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  NodeEventRecord e;
  e.code = action == Qt::CopyAction ? NodeEvent::DropCopy : NodeEvent::Drop;
  e.node = o_.handle(dropTarget(parent));
  e.target = e.node;
  e.nodes = std::move(o_.dragged);
  o_.dragged.clear();
  o_.deliver(e);
  // The classes moved or copied what they chose; the view must not remove
  // the dragged rows itself, so the drop reports nothing done.
  return false;
}

}  // namespace outline

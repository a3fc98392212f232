#pragma once

#include <QList>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "model/GalleryItem.h"

namespace calvane {

// The gallery's items, newest first: a read-only list that reads like a QList<GalleryItem> and is as
// cheap to copy, but where putting items in front shares every item already there. A gallery receives
// one picture at a time into a list that can hold tens of thousands; a QList copied to take one more
// item in front copies (and later frees) every item. Here a list with one more item in front costs the
// same in a gallery of 50,000 items as in an empty one, and the list it came from stays whole for
// whoever holds it.
//
// The items sit in implicitly shared blocks: a front block of at most kBlockSize items, full blocks of
// kBlockSize behind it and, at the back, the list the whole thing was made from (of any size). Copies
// share the blocks as QLists do; a change to a shared block copies that block alone.
class GalleryList {
 public:
  static constexpr qsizetype kBlockSize = 128;

  // Walks the items of one block by pointer and looks the next block up at its end.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = GalleryItem;
    using difference_type = qsizetype;
    using pointer = const GalleryItem*;
    using reference = const GalleryItem&;

    const_iterator() = default;
    const_iterator(const GalleryList* list, qsizetype index) : m_list(list), m_index(index) { seek(); }

    reference operator*() const { return *m_item; }
    pointer operator->() const { return m_item; }
    reference operator[](difference_type n) const { return m_list->at(m_index + n); }

    const_iterator& operator++() {
      ++m_index;
      if (++m_item == m_blockEnd) seek();
      return *this;
    }
    const_iterator operator++(int) {
      const const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() { return *this -= 1; }
    const_iterator operator--(int) {
      const const_iterator was = *this;
      --*this;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      m_index += n;
      seek();
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.m_index - b.m_index;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.m_index == b.m_index;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.m_index <=> b.m_index;
    }

   private:
    // Points at the item m_index (nothing past the end) and the end of its block.
    void seek() {
      m_item = m_blockEnd = nullptr;
      if (!m_list || m_index < 0 || m_index >= m_list->m_size) return;
      qsizetype offset = m_index;
      const QList<GalleryItem>& block = m_list->blockOf(offset);
      m_item = block.constData() + offset;
      m_blockEnd = block.constData() + block.size();
    }

    const GalleryList* m_list = nullptr;
    qsizetype m_index = 0;
    const GalleryItem* m_item = nullptr;
    const GalleryItem* m_blockEnd = nullptr;
  };
  using iterator = const_iterator;
  using value_type = GalleryItem;
  using size_type = qsizetype;
  using difference_type = qsizetype;
  using reference = const GalleryItem&;
  using const_reference = const GalleryItem&;

  GalleryList() = default;
  // Shares `items` (no item is copied); not explicit, so a QList goes wherever a GalleryList is asked for.
  GalleryList(QList<GalleryItem> items);
  GalleryList(std::initializer_list<GalleryItem> items) : GalleryList(QList<GalleryItem>(items)) {}

  qsizetype size() const { return m_size; }
  qsizetype count() const { return m_size; }
  bool isEmpty() const { return m_size == 0; }

  // 0 <= index < size().
  const GalleryItem& at(qsizetype index) const {
    const QList<GalleryItem>& block = blockOf(index);
    return block.at(index);
  }
  const GalleryItem& operator[](qsizetype index) const { return at(index); }
  const GalleryItem& first() const { return at(0); }
  const GalleryItem& constFirst() const { return at(0); }
  const GalleryItem& last() const { return at(m_size - 1); }
  bool contains(const GalleryItem& item) const;

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, m_size}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // `items` in front of this list's, in the order given; copies at most the front block besides them.
  GalleryList prepended(const QList<GalleryItem>& items) const;
  GalleryList prepended(const GalleryItem& item) const;

  // How many items this list holds in front of `older` when it is `older` with items put in front
  // (as prepended() makes it), told from the blocks they share without a look at most items; -1 when
  // it is anything else or cannot be told so.
  qsizetype addedInFrontOf(const GalleryList& older) const;

  // Every item, in one QList (a copy of each item but for a list made from one QList and not changed).
  QList<GalleryItem> toList() const;

  friend bool operator==(const GalleryList& a, const GalleryList& b);
  friend bool operator==(const GalleryList& a, const QList<GalleryItem>& b);

 private:
  // The block that holds the item `index`; sets `index` to its place there.
  const QList<GalleryItem>& blockOf(qsizetype& index) const {
    if (index < m_front.size()) return m_front;
    index -= m_front.size();
    const qsizetype inFull = m_full.size() * kBlockSize;
    if (index < inFull) {
      const QList<GalleryItem>& block = m_full.at(index / kBlockSize);
      index %= kBlockSize;
      return block;
    }
    index -= inFull;
    return m_base;
  }

  QList<GalleryItem> m_front;        // at most kBlockSize items, newest first
  QList<QList<GalleryItem>> m_full;  // blocks of exactly kBlockSize items, newest first
  QList<GalleryItem> m_base;         // the list this one was made from
  qsizetype m_size = 0;
};

}  // namespace calvane

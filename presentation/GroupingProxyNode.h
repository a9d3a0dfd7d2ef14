#pragma once

#include "GroupingProxyModel.h"

// A group of the grouping proxy's tree, or its root.
struct GroupingProxyModel::Node
{
    Node* parent = nullptr;
    int level = 0; // 0 for the root; a group of the first group column has level 1
    QVariant value;
    int count = 0;                             // data rows under this node, all levels
    std::vector<std::unique_ptr<Node>> groups; // ordered by value, when level < depth
    std::vector<int> rows;                     // source rows in display order, at depth
};

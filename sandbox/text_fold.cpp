/*
 * Folds case by handing the text unchanged to core::UpperCase.
 */
#include "sandbox/text_fold.h"

#include "core/upper_case.h"

namespace ardvion::sandbox {

std::string FoldCase(std::string_view utf8)
{
    return core::UpperCase(utf8);
}

}  // namespace ardvion::sandbox

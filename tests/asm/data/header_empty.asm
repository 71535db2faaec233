* Nothing at all.

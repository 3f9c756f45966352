# kavro_prop: the Properties dialog (filled by the dialog work)

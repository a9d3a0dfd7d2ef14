Select *
From MWTRN
where
 [Chart Number] = :chart
 and [Date From] = :dat
 and [Transaction Type] < 'I'

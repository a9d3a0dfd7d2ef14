Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis Code 1] Diagnosis
From MWTRN
Where [Diagnosis Code 1] <> ''
 and [Transaction Type] = 'A'
 and [Date From] >= :dbegin
 and [Date From] <= :dend
Union All
Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis Code 2] Diagnosis
From MWTRN
Where [Diagnosis Code 2] <> ''
 and [Transaction Type] < 'I'
 and [Date From] >= :dbegin
 and [Date From] <= :dend
Union All
Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis Code 3] Diagnosis
From MWTRN
Where [Diagnosis Code 3] <> ''
 and [Transaction Type] < 'I'
 and [Date From] >= :dbegin
 and [Date From] <= :dend
Union All
Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis Code 4] Diagnosis
From MWTRN
Where [Diagnosis Code 4] <> ''
 and [Transaction Type] < 'I'
 and [Date From] >= :dbegin
 and [Date From] <= :dend
Union All
Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis_Code5] Diagnosis
From MWTRN
Where [Diagnosis_Code5] <> ''
 and [Transaction Type] < 'I'
 and [Date From] >= :dbegin
 and [Date From] <= :dend
Union All
Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis_Code6] Diagnosis
From MWTRN
Where [Diagnosis_Code6] <> ''
 and [Transaction Type] < 'I'
 and [Date From] >= :dbegin
 and [Date From] <= :dend
Union All
Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis_Code7] Diagnosis
From MWTRN
Where [Diagnosis_Code7] <> ''
 and [Transaction Type] < 'I'
 and [Date From] >= :dbegin
 and [Date From] <= :dend
Union All
Select
 [Date From],
 [Chart Number],
 [Case Number],
 [Claim Number],
 [Diagnosis_Code8] Diagnosis
From MWTRN
Where [Diagnosis_Code8] <> ''
 and [Transaction Type] < 'I'
 and [Date From] >= :dbegin
 and [Date From] <= :dend

! Must not compile: KT38IF_PUMOLWTS writes its results into rprops, so a
! constant array there is refused by the module's interface.
program molecular_weights_constant
  use kt38if
  implicit none
  real(8), parameter :: props(2) = [0d0, 0d0]
  integer(8) :: nspec = 2, ipptr = 1
  call kt38if_pumolwts(nspec, nspec, props, nspec, nspec, ipptr, nspec)
end program molecular_weights_constant
